#include "about.h"
#include "Application.h"
#include "Bevel.h"
#include "Buttons.h"
#include "DesignCheck.h"
#include "Image.h"
#include "Label.h"
#include "Menus.h"
#include "padloom.h"
#include "Panel.h"
#include "SimPort.h"
#include "Timer.h"

#include <QDeadlineTimer>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{

constexpr int Patience = 5000; // ms: the longest any condition may take to come true

// The About window's controls where they are designed, in the order they are created (later
// ones lie on top), all on the client area.
// clang-format off
const TDesignedControl DesignedControls[] = {
    {"Bevel1",  nullptr, {10, 30, 287, 50}},
    {"Image1",  nullptr, {10, 41, 41, 39}},
    {"Label2",  nullptr, {194, 12, 42, 16}, true},
    {"Label3",  nullptr, {55, 41, 224, 16}, true},
    {"Label4",  nullptr, {50, 210, 241, 51}},
    {"Label5",  nullptr, {50, 145, 241, 52}},
    {"Label6",  nullptr, {126, 60, 155, 16}, true},
    {"Label7",  nullptr, {10, 5, 179, 24}, true},
    {"Label1",  nullptr, {50, 90, 241, 56}},
    {"Button1", nullptr, {111, 270, 75, 25}},
};
// clang-format on

const QPoint DesignedPosition(403, 178);

// Runs Step from inside the About window's modal display, which Open starts, as soon as the
// window is up and active. A window Step leaves open is closed afterwards, so that a failed
// check cannot keep the test in the nested loop.
void WhileAboutIsOpen(const std::function<void()>& Open, const std::function<void()>& Step)
{
    bool Ran = false;
    const QDeadlineTimer Deadline(Patience);
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Poll, [&] {
        if (QApplication::activeModalWidget() != FormAbout || !FormAbout->isActiveWindow()) {
            if (Deadline.hasExpired()) {
                Poll.stop();
                FormAbout->close();
            }
            return;
        }
        Poll.stop();
        Ran = true;
        Step();
        if (FormAbout->isVisible())
            FormAbout->close();
    });
    Poll.start(5);
    Open();
    QVERIFY2(Ran, "the About window did not come up");
}

// Notes the form's modal result each time a close reaches it, before the form handles it.
class TCloseWatch : public QObject
{
public:
    QList<TForm::TModalResult> Results;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Close)
            Results << static_cast<TForm*>(Watched)->ModalResult();
        return false;
    }
};

void ChooseHelpAbout()
{
    FormControl->About2->Click();
}

// Presses the mouse on the Help entry of the main window's menu bar, through the window system
// as the user does, so that a window blocked by a modal one does not receive it.
void ClickHelpMenu()
{
    QMenuBar* Bar = FormControl->menuBar();
    const QPoint Entry = Bar->actionGeometry(FormControl->About1->Action()).center();
    QTest::mouseClick(FormControl->windowHandle(), Qt::LeftButton, {},
                      Bar->mapTo(FormControl, Entry));
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TApplication::Instance()->SetTitle("Padloom");
        QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 120);
        TSimulatedPort::Instance().Reset();
        TApplication::Instance()->CreateForm(FormControl);
        TApplication::Instance()->CreateForm(FormAbout);
        QVERIFY(!FormAbout->isVisible());
        FormControl->show();
        QVERIFY(QTest::qWaitForWindowActive(FormControl));
    }

    void init()
    {
        TSimulatedPort::Instance().Reset();
        // The offscreen platform has no window manager to hand the activation back once the
        // About window has gone.
        FormControl->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FormControl));
    }

    void cleanup()
    {
        if (FormAbout->isVisible())
            FormAbout->close();
    }

    void helpAboutShowsItModallyWhileTheTilesFollowThePad()
    {
        WhileAboutIsOpen(ChooseHelpAbout, [] {
            QCOMPARE(QApplication::activeModalWidget(), FormAbout);
            QCOMPARE(FormAbout->windowModality(), Qt::ApplicationModal);
            QCOMPARE(QApplication::focusWidget(), FormAbout->Button1);
            QVERIFY(FormControl->isVisible());

            TSimulatedPort::Instance().Pad.SetButtons(1u << pbB | 1u << pbUp);
            QTRY_COMPARE_WITH_TIMEOUT(FormControl->Btn_B->BevelOuter(), TPanel::bvLowered,
                                      Patience);
            QTRY_COMPARE_WITH_TIMEOUT(FormControl->Up->BevelOuter(), TPanel::bvLowered, Patience);
            TSimulatedPort::Instance().Pad.SetButtons(0);
            QTRY_COMPARE_WITH_TIMEOUT(FormControl->Btn_B->BevelOuter(), TPanel::bvRaised, Patience);
            QTRY_COMPARE_WITH_TIMEOUT(FormControl->Up->BevelOuter(), TPanel::bvRaised, Patience);
        });
        QVERIFY(!FormAbout->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void theMainMenuCannotBeUsedWhileItIsOpen()
    {
        // Without the About window the same press opens the Help menu.
        ClickHelpMenu();
        QMenu* Help = FormControl->About1->Action()->menu();
        QCOMPARE(QApplication::activePopupWidget(), Help);
        Help->close();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), Patience);

        QSignalSpy Chosen(FormControl->About2, &TMenuItem::OnClick);
        WhileAboutIsOpen(ChooseHelpAbout, [] {
            ClickHelpMenu();
            QVERIFY(!QApplication::activePopupWidget());
            QTest::keyClick(FormControl->windowHandle(), Qt::Key_H, Qt::AltModifier);
            QVERIFY(!QApplication::activePopupWidget());
            QTest::keyClick(FormControl->windowHandle(), Qt::Key_X, Qt::AltModifier);
            QVERIFY(!QApplication::activePopupWidget());
            QVERIFY(FormControl->isVisible());
        });
        QCOMPARE(Chosen.count(), 1);
    }

    // However the window is closed, the display ends with Cancel; pressing OK has set OK just
    // before its click closes the window. The close request of the window system is what the
    // close box, the system menu's Close and Alt+F4 all send.
    void everyWayOfClosingEndsWithCancelButEscapeDoesNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("click");
        QTest::addColumn<TForm::TModalResult>("resultWhenClosing");
        QTest::newRow("Enter") << int(Qt::Key_Return) << false << TForm::mrOk;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << false << TForm::mrOk;
        QTest::newRow("Space") << int(Qt::Key_Space) << false << TForm::mrOk;
        QTest::newRow("click on OK") << 0 << true << TForm::mrOk;
        QTest::newRow("close request of the window system") << 0 << false << TForm::mrNone;
    }
    void everyWayOfClosingEndsWithCancelButEscapeDoesNothing()
    {
        QFETCH(int, key);
        QFETCH(bool, click);
        QFETCH(TForm::TModalResult, resultWhenClosing);
        TCloseWatch Closing;
        FormAbout->installEventFilter(&Closing);
        auto Result = TForm::mrNone;
        WhileAboutIsOpen([&] { Result = FormAbout->ShowModal(); },
                         [&] {
                             QWindow* Window = FormAbout->windowHandle();
                             QTest::keyClick(Window, Qt::Key_Escape);
                             QVERIFY(FormAbout->isVisible());
                             QCOMPARE(QApplication::activeModalWidget(), FormAbout);

                             if (key)
                                 QTest::keyClick(Window, Qt::Key(key));
                             else if (click)
                                 QTest::mouseClick(FormAbout->Button1, Qt::LeftButton);
                             else
                                 Window->close();
                             QTRY_VERIFY_WITH_TIMEOUT(!FormAbout->isVisible(), Patience);
                         });
        FormAbout->removeEventFilter(&Closing);
        QCOMPARE(Closing.Results, QList<TForm::TModalResult>{resultWhenClosing});
        QCOMPARE(Result, TForm::mrCancel);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aSecondOpeningShowsTheSameWindowWhereItWasLeft()
    {
        const QPoint Moved(480, 240);
        QWidget* First = nullptr;
        QStringList Shown;
        const auto Captions = [] {
            QStringList Texts;
            for (const TLabel* Label : FormAbout->Client()->findChildren<TLabel*>())
                Texts << Label->Caption();
            return Texts;
        };
        WhileAboutIsOpen(ChooseHelpAbout, [&] {
            First = QApplication::activeModalWidget();
            Shown = Captions();
            FormAbout->move(Moved);
            QTRY_COMPARE_WITH_TIMEOUT(FormAbout->pos(), Moved, Patience);
            QTest::keyClick(FormAbout->windowHandle(), Qt::Key_Return);
        });
        QVERIFY(!FormAbout->isVisible());

        FormControl->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FormControl));
        WhileAboutIsOpen(ChooseHelpAbout, [&] {
            QCOMPARE(QApplication::activeModalWidget(), First);
            QCOMPARE(FormAbout->pos(), Moved);
            QCOMPARE(Captions(), Shown);
            QCOMPARE(QApplication::focusWidget(), FormAbout->Button1);
        });
        FormAbout->move(DesignedPosition);
    }

    void theVersionIsTheProjectVersion()
    {
        QCOMPARE(FormAbout->Label2->Caption(), QString("v " PADLOOM_PROJECT_VERSION));
    }

    void theWindowIsLaidOutAsDesigned()
    {
        TFormAbout Form;
        QCOMPARE(Form.windowTitle(), QString("About Padloom"));
        QCOMPARE(Form.minimumSize(), Form.maximumSize());
        const Qt::WindowFlags Flags = Form.windowFlags();
        QCOMPARE(Flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(Flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!Flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!Flags.testFlag(Qt::WindowMaximizeButtonHint));
        // No icon in the title bar: the one it has draws nothing.
        const QImage Icon = Form.windowIcon().pixmap(16, 16).toImage();
        for (int Y = 0; Y < Icon.height(); ++Y)
            for (int X = 0; X < Icon.width(); ++X)
                QCOMPARE(qAlpha(Icon.pixel(X, Y)), 0);

        QStringList Created;
        for (const QWidget* Child :
             Form.Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            Created << Child->objectName();
        QStringList Designed;
        for (const auto& Control : DesignedControls)
            Designed << Control.Name;
        QCOMPARE(Created, Designed);

        QCOMPARE(Form.Image1->Picture().size(), QSize(32, 32));
        QCOMPARE(Form.Image1->PictureRect(), QRect(4, 3, 32, 32));
        QCOMPARE(Form.font().pixelSize(), 13);
        QCOMPARE(Form.Label7->font().pixelSize(), 20);
        QCOMPARE(Form.Label2->font().pixelSize(), 13);
        QCOMPARE(Form.Label7->Caption(), QString("Padloom"));
        QCOMPARE(Form.Button1->text(), QString("OK"));
        QVERIFY(Form.Button1->isDefault());
        for (const TLabel* Notice : {Form.Label1, Form.Label4, Form.Label5})
            QVERIFY(!Notice->AutoSize() && Notice->WordWrap());

        // Its screen position is in screen pixels, whatever the density. The client area is
        // measured once shown, where the window system has placed it.
        Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
        QCOMPARE(Form.pos(), DesignedPosition);
        QCOMPARE(Form.Client()->size(), QSize(308, 303));
    }

    void eachControlSitsWhereDesigned_data() { AddDesignedControlRows(DesignedControls); }
    void eachControlSitsWhereDesigned()
    {
        QFETCH(int, index);
        const TDesignedControl& Control = DesignedControls[index];
        TFormAbout Form;
        auto* Widget = Form.findChild<QWidget*>(Control.Name);
        QVERIFY(Widget);
        CompareToDesign(Widget, Control);
        // Only the button takes the focus.
        QCOMPARE(Widget->focusPolicy() != Qt::NoFocus, Widget == Form.Button1);
    }

    void everyTextFitsItsBox()
    {
        const TFormAbout& Form = *FormAbout;
        const int Right = Form.Bevel1->geometry().right();
        for (const TLabel* Notice : {Form.Label1, Form.Label5, Form.Label4}) {
            const QRect Needed = QFontMetrics(Notice->font())
                                     .boundingRect(QRect(0, 0, Notice->width(), 1000),
                                                   Qt::TextWordWrap, Notice->Caption());
            QVERIFY2(Needed.height() <= Notice->height(), qPrintable(Notice->objectName()));
            QVERIFY2(Needed.width() <= Notice->width(), qPrintable(Notice->objectName()));
        }
        for (const TLabel* Line : {Form.Label7, Form.Label2, Form.Label3, Form.Label6})
            QVERIFY2(Line->geometry().right() <= Right, qPrintable(Line->objectName()));
        // The title and the version share a line; the authorship and contact lines follow
        // under the rule.
        QVERIFY(Form.Label7->geometry().right() < Form.Label2->x());
        QVERIFY(Form.Label3->geometry().bottom() < Form.Label6->y());
        QVERIFY(Form.Label6->geometry().bottom() < Form.Label1->y());
    }

    void aSettingsSlideUnderWayGoesOnBehindIt()
    {
        const int Closed = FormControl->OuterHeight();
        FormControl->MnuSettings->Click();
        QVERIFY(FormControl->TimerSettings->Enabled());
        WhileAboutIsOpen(ChooseHelpAbout, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!FormControl->TimerSettings->Enabled(), Patience);
            QVERIFY(FormControl->OuterHeight() > Closed);
        });
        // Slide the settings away again for whatever runs next.
        QTRY_VERIFY_WITH_TIMEOUT(FormControl->BtnSobe->isEnabled(), Patience);
        FormControl->BtnSobe->click();
        QTRY_COMPARE_WITH_TIMEOUT(FormControl->OuterHeight(), Closed, Patience);
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestAbout Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_about.moc"
