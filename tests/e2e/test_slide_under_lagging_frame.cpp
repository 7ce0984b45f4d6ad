#include "Application.h"
#include "Buttons.h"
#include "Menus.h"
#include "padloom.h"
#include "settings.h"
#include "SimPort.h"
#include "Timer.h"

#include "MainWindowLayout.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

// The settings slide in the program's own process, on an X server whose window manager frames
// the main window and resizes its frame only some time after the window itself, as Weston's
// does: every reading of the window tree between the two finds a frame off by the step. With the
// frame it gives the window once more the height asked for before, as Weston's does under load.
// The slide must still end at the height it is designed to open to, and stay there, and close
// back.
class TestSlideUnderLaggingFrame : public QObject
{
    Q_OBJECT

    static constexpr int Patience = 10000; // ms: the longest any condition may take
    static constexpr int Frame = PADLOOM_FRAME_TOP + PADLOOM_FRAME_BOTTOM; // px, the stand-in's

    std::unique_ptr<TFormControl> Form;

    // Whether the window has had Height for longer than the stand-in takes to answer late: QTRY
    // looks again at once after a look that passed, so keeping it is judged over a span.
    bool Keeps(int Height)
    {
        if (Form->height() + Frame != Height)
            Kept.invalidate();
        else if (!Kept.isValid())
            Kept.start();
        return Kept.isValid() && Kept.hasExpired(4 * PADLOOM_FRAME_LAG_MS);
    }
    QElapsedTimer Kept;

private slots:
    void theSlideEndsAtItsHeight()
    {
        TApplication::Instance()->SetTitle("Padloom");
        TSimulatedPort::Instance().Reset();
        Form = std::make_unique<TFormControl>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        // The window's own height, as the window system reports it, and the stand-in's frame.
        const int Closed = Form->height() + Frame;
        const int Opened = OpenedHeight(Closed);

        Form->MnuSettings->Click();
        QTRY_VERIFY_WITH_TIMEOUT(!Form->TimerSettings->Enabled(), Patience);
        QTRY_VERIFY2_WITH_TIMEOUT(Keeps(Opened), qPrintable(QString::number(Form->height())),
                                  Patience);

        Form->BtnSobe->click();
        QTRY_VERIFY_WITH_TIMEOUT(!Form->TimerSettings->Enabled(), Patience);
        QTRY_VERIFY2_WITH_TIMEOUT(Keeps(Closed), qPrintable(QString::number(Form->height())),
                                  Patience);
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestSlideUnderLaggingFrame Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_slide_under_lagging_frame.moc"
