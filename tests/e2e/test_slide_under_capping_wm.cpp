#include "Application.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "Menus.h"
#include "Pad.h"
#include "padloom.h"
#include "settings.h"
#include "SimPort.h"
#include "Timer.h"

#include <QScreen>
#include <QTest>

#include <memory>

// The settings slide in the program's own process, on an X server whose window manager lets
// the main window grow no more than PADLOOM_WM_GROWTH pixels above its height when mapped:
// less than the slide asks for. The slide must end where the window manager stops it, with
// Apply enabled, and a collapse must bring the window back to the height it had.
class TestSlideUnderCappingWm : public QObject
{
    Q_OBJECT

    static constexpr int Patience = 5000; // ms: the longest any condition may take

    std::unique_ptr<TFormControl> Form;

private slots:
    void initTestCase()
    {
        TApplication::Instance()->SetTitle("Padloom");
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 120);
    }

    void theSlideEndsWhereTheWindowManagerStopsIt()
    {
        TSimulatedPort::Instance().Reset();
        Form = std::make_unique<TFormControl>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        const int Closed = Form->OuterHeight();
        const int Limit = Closed + PADLOOM_WM_GROWTH;

        Form->MnuSettings->Click();
        QVERIFY(TargetHeight > Limit);
        QTRY_VERIFY_WITH_TIMEOUT(!Form->TimerSettings->Enabled(), Patience);
        QCOMPARE(Form->OuterHeight(), Limit);
        QVERIFY(SettingsOpen);
        QVERIFY(Form->BtnOK->isEnabled());
        Form->CBPort->setItemIndex(2);
        Form->BtnOK->click();
        QCOMPARE(PortBase, std::uint16_t{0x3BC});

        Form->BtnSobe->click();
        QVERIFY(!SettingsOpen);
        QTRY_VERIFY_WITH_TIMEOUT(!Form->TimerSettings->Enabled(), Patience);
        QCOMPARE(SavedHeight, Closed);
        QTRY_COMPARE_WITH_TIMEOUT(Form->OuterHeight(), Closed, Patience);
        QVERIFY(Form->MnuSettings->Enabled());
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestSlideUnderCappingWm Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_slide_under_capping_wm.moc"
