/*
 * Tests the main window at its designed density of 120 logical dots per inch: where each control
 * sits, its fonts and captions, the menus, window flags and timers, how the pad tiles follow
 * buttons set on the simulated port, how typing and the menu fill and apply the frequency field,
 * and how failing polls are reported. init only resets the program's start state. Each test builds
 * its own form, shown or not, and most use ShowForm, which also waits for one TimerJoy poll.
 * cleanup closes any error box still open before destroying the form. The last test makes its form
 * the application's main window and runs the application's own loop until the program ends.
 */
#include "MainWindowLayout.h"

#include "Application.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "DesignCheck.h"
#include "Fonts.h"
#include "Image.h"
#include "Label.h"
#include "MaskEdit.h"
#include "Menus.h"
#include "MessageBoxReader.h"
#include "padloom.h"
#include "Panel.h"
#include "PopUpFonts.h"
#include "settings.h"
#include "SimPort.h"
#include "StartState.h"
#include "Timer.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

namespace
{

// Every QTRY_ wait uses this value, and so does the last test's watchdog, at twenty times it.
constexpr int Patience = 5000; // ms: the longest any condition may take to come true

// Looks a tile up by objectName; it returns null when there is none, and callers use the result
// without a check.
TPanel* Tile(const TFormControl& Form, const char* Name)
{
    return Form.findChild<TPanel*>(Name);
}

// Counts the paint events each watched widget receives.
class TPaintCounter : public QObject
{
public:
    // The counter becomes an event filter on the widget; Qt drops the filter when the counter is
    // destroyed.
    void Watch(QWidget* Widget) { Widget->installEventFilter(this); }
    // Forgets all counts, so only paints after this call are counted.
    void Reset() { Counts.clear(); }
    // Keyed by the watched object; reading a widget that was never painted through operator[]
    // inserts it with 0.
    std::map<QObject*, int> Counts;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++Counts[Watched];
        // Returning false lets the paint carry on to the widget, so the filter only counts.
        return false;
    }
};

} // namespace

// Form holds the window under test; cleanup destroys it after every test.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TFormControl> Form;

    // Shows a fresh main window and lets it poll at least once.
    void ShowForm()
    {
        Form = std::make_unique<TFormControl>();
        Form->show();
        // A failing QVERIFY in a helper returns only from the helper; the failure is recorded and
        // the calling test goes on.
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        WaitTicks(1);
    }

    void WaitTicks(int Count)
    {
        // The spy is created on entry, so only ticks after the call count.
        QSignalSpy Ticks(Form->TimerJoy, &TTimer::OnTimer);
        QTRY_VERIFY_WITH_TIMEOUT(Ticks.count() >= Count, Patience);
    }

private slots:
    void initTestCase()
    {
        TApplication::Instance()->SetTitle("Padloom");
        // The designed positions and pixel font sizes checked below hold only on a 120 dpi screen,
        // so any other density stops the run here.
        QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 120);
    }

    void init() { ResetToStartState(); }

    void cleanup()
    {
        // An error box left open is closed before the form goes, so a modal box does not carry
        // into the next test.
        TBoxReader::CloseOpenBox();
        Form.reset();
    }

    void everyTileIsRaisedBeforeTheFirstPollAndWhileTheLineIsHigh()
    {
        // Built but not shown, so no poll has run yet.
        Form = std::make_unique<TFormControl>();
        // The shared pad state starts equal to a default-constructed TPadState.
        QCOMPARE(PadState, TPadState{});
        for (const TPadTile& Row : PadTiles)
            QCOMPARE(Tile(*Form, Row.Tile)->BevelOuter(), TPanel::bvRaised);

        // 0xFF sets all eight status bits; three polls with every bit high must still leave every
        // tile raised.
        TSimulatedPort::Instance().FixedStatus = 0xFF;
        Form->show();
        WaitTicks(3);
        for (const TPadTile& Row : PadTiles)
            QCOMPARE(Tile(*Form, Row.Tile)->BevelOuter(), TPanel::bvRaised);
    }

    void eachButtonSinksExactlyItsOwnTile_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("caption");
        // The tiles are listed in the order the pad sends its buttons.
        for (int Button = pbB; Button <= pbR; ++Button) {
            // PadTiles is indexed by button value, so the row at index Button is that button's
            // tile.
            const TPadTile& Row = PadTiles[Button];
            QTest::newRow(Row.Tile)
                << Button << QString(Row.Tile) << QString::fromLatin1(Row.Caption);
        }
    }
    void eachButtonSinksExactlyItsOwnTile()
    {
        QFETCH(int, button);
        QFETCH(QString, tile);
        QFETCH(QString, caption);
        ShowForm();
        TPanel* Own = Tile(*Form, qPrintable(tile));
        // The caption is checked against PadTiles before any button is held.
        QCOMPARE(Own->Caption(), caption);

        // Only this button's bit is set.
        TSimulatedPort::Instance().Pad.SetButtons(std::uint16_t(1u << button));
        // A tile sinks on a poll, so the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(Own->BevelOuter(), TPanel::bvLowered, Patience);
        // Two more polls give any wrong tile time to sink before the other tiles are checked.
        WaitTicks(2);
        for (const TPadTile& Row : PadTiles)
            if (Row.Tile != tile)
                QVERIFY2(Tile(*Form, Row.Tile)->BevelOuter() == TPanel::bvRaised, Row.Tile);

        TSimulatedPort::Instance().Pad.SetButtons(0);
        // Releasing the button raises the tile again.
        QTRY_COMPARE_WITH_TIMEOUT(Own->BevelOuter(), TPanel::bvRaised, Patience);
    }

    // The direction tiles and the collapse button show the symbol font's arrows, or, where
    // that font is missing, Unicode arrows pointing the same way in a font that has them.
    void theArrowsPointTheirWay_data()
    {
        QTest::addColumn<bool>("symbolFont");
        QTest::addColumn<QString>("arrows"); // up, down, left, right, collapse
        QTest::newRow("with Wingdings")
            << true << QString::fromUtf16(u"\u00E9\u00EA\u00E7\u00E8\u00E9");
        QTest::newRow("Wingdings unavailable")
            << false << QString::fromUtf16(u"\u2191\u2193\u2190\u2192\u2191");
    }
    void theArrowsPointTheirWay()
    {
        QFETCH(bool, symbolFont);
        QFETCH(QString, arrows);
        // The fonts the program registers itself go, the symbol font among them, and come
        // back for the tests that follow.
        const auto Restore = qScopeGuard([] { RegisterLayoutFonts(); });
        // Removing the application's fonts cannot take away a symbol font installed for the whole
        // system, so the missing-font row is skipped in that case.
        if (!symbolFont) {
            QFontDatabase::removeAllApplicationFonts();
            if (QFontDatabase::families().contains("Wingdings", Qt::CaseInsensitive))
                QSKIP("Wingdings is installed for the whole system");
        }
        Form = std::make_unique<TFormControl>();
        // The collapse button is a plain button, so its text comes from text() rather than from
        // Caption().
        const QList<QWidget*> Shown{Form->Up, Form->Down, Form->Left, Form->Right, Form->BtnSobe};
        const QStringList Captions{Form->Up->Caption(), Form->Down->Caption(),
                                   Form->Left->Caption(), Form->Right->Caption(),
                                   Form->BtnSobe->text()};
        for (int Index = 0; Index < Shown.size(); ++Index) {
            const char* Name = qPrintable(Shown[Index]->objectName());
            // Each caption is exactly the one character at its position in arrows: up, down, left,
            // right, collapse.
            QVERIFY2(Captions[Index] == QString(arrows[Index]), Name);
            const QFontInfo Font(Shown[Index]->font());
            // QFontInfo reports the family actually matched, not the one asked for; it must be the
            // symbol font exactly when the row expects it.
            QVERIFY2((Font.family() == "Wingdings") == symbolFont, qPrintable(Font.family()));
            // inFont confirms that the matched font has a glyph for that character.
            QVERIFY2(QFontMetrics(Shown[Index]->font()).inFont(arrows[Index]), Name);
        }
    }

    void onlyATileWhoseButtonChangesIsRepainted()
    {
        ShowForm();
        // The filters are installed after showing; Reset then drops any paints counted before the
        // two waits end.
        TPaintCounter Paints;
        for (const TPadTile& Row : PadTiles)
            Paints.Watch(Tile(*Form, Row.Tile));
        // Two polls let the window finish its first paints before counting starts.
        WaitTicks(2);
        Paints.Reset();

        TPanel* A = Form->Btn_A;
        TSimulatedPort::Instance().Pad.SetButtons(1u << pbA);
        // Holding A must bring exactly one paint of its tile.
        QTRY_COMPARE_WITH_TIMEOUT(Paints.Counts[A], 1, Patience);
        // The button stays held: further polls repaint nothing at all.
        WaitTicks(4);
        QCOMPARE(Paints.Counts[A], 1);
        // Only tiles painted at least once have an entry, apart from A, so any other entry with a
        // count fails, by name.
        for (const auto& [Widget, Count] : Paints.Counts)
            if (Widget != A)
                QVERIFY2(Count == 0, qPrintable(Widget->objectName()));
    }

    void whileMinimisedTheTilesStillFollowThePad()
    {
        ShowForm();
        // Polling continues while the window is minimised; the bevel state is read, not the
        // screen.
        Form->showMinimized();
        TSimulatedPort::Instance().Pad.SetButtons(1u << pbStart);
        QTRY_COMPARE_WITH_TIMEOUT(Form->Start->BevelOuter(), TPanel::bvLowered, Patience);
    }

    // AddDesignedControlRows adds one row per DesignedControls entry, with an index column.
    void eachControlSitsWhereDesigned_data() { AddDesignedControlRows(DesignedControls); }
    void eachControlSitsWhereDesigned()
    {
        QFETCH(int, index);
        const TDesignedControl& Control = DesignedControls[index];
        Form = std::make_unique<TFormControl>();
        auto* Widget = Form->findChild<QWidget*>(Control.Name);
        QVERIFY(Widget);
        // Any label must be marked SizesItself in DesignedControls, or the test fails before the
        // comparison.
        if (qobject_cast<TLabel*>(Widget))
            QVERIFY(Control.SizesItself);
        CompareToDesign(Widget, Control);
    }

    void theClientAreaHidesTheSettingsRowAndTheFontsAreAsDesigned()
    {
        Form = std::make_unique<TFormControl>();
        // The client area is exactly the designed size, unscaled at 120 dpi.
        QCOMPARE(Form->Client()->size(), QSize(DesignedClientWidth, DesignedClientHeight));
        // The settings row starts below the client area, out of sight.
        QVERIFY(Form->Label5->y() >= Form->Client()->height());
        // The logo's picture rectangle inside Image1.
        QCOMPARE(Form->Image1->PictureRect(), QRect(17, 8, 150, 70));
        // 13 pixels for the window and its labels, 15 for the arrow tiles.
        QCOMPARE(Form->font().pixelSize(), 13);
        QCOMPARE(Form->Label1->font().pixelSize(), 13);
        QCOMPARE(Form->Up->font().pixelSize(), 15);
    }

    // The menus, their entries and the error box are drawn in the window's own font, not in
    // the application's: MS Sans Serif, 13 pixels at the designed density.
    void popUpsUseTheWindowsFont()
    {
        ShowForm();
        std::vector<TPopUpFont> Fonts;
        ReadPopUpFonts(*Form, Fonts);
        // ReadPopUpFonts records its own failures through QTest; once one is recorded, the font
        // checks below would mean nothing, so the test stops.
        if (QTest::currentTestFailed())
            return;
        QStringList Names;
        for (const TPopUpFont& Font : Fonts) {
            Names << Font.Name;
            // Every pop-up part must use the window's designed face at 13 pixels.
            QVERIFY2(Font.Family == "MS Sans Serif" && Font.PixelSize == 13,
                     qPrintable(Font.Name + ": " + Font.Family + ", " +
                                QString::number(Font.PixelSize) + " px"));
        }
        // Each of these parts must have been read, so none can be silently missing from Fonts.
        for (const char* Name :
             {"Help > &About...", "Options > &Settings", "Options > E&xit",
              "frequency field > &Paste", "error box message", "error box button"})
            QVERIFY2(Names.contains(Name), Name);
    }

    void theWindowIsFixedWithSystemMenuAndMinimiseOnlyAndCentred()
    {
        ShowForm();
        QCOMPARE(Form->windowTitle(), QString("Padloom"));
        // Equal minimum and maximum sizes keep the window at a fixed size.
        QCOMPARE(Form->minimumSize(), Form->maximumSize());
        const Qt::WindowFlags Flags = Form->windowFlags();
        QVERIFY(Flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(Flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!Flags.testFlag(Qt::WindowMaximizeButtonHint));
        // The program's icon, both images: the title bar takes the 16 x 16 one, a task bar the
        // 32 x 32 one.
        QList<QSize> Sizes = Form->windowIcon().availableSizes();
        // Sorted by width so the comparison does not depend on the order in which the icon lists
        // its sizes.
        std::sort(Sizes.begin(), Sizes.end(),
                  [](const QSize& A, const QSize& B) { return A.width() < B.width(); });
        QCOMPARE(Sizes, (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
        // The centre is measured against the available geometry of the window's own screen, within
        // 2 pixels.
        const QPoint Centre = Form->screen()->availableGeometry().center();
        QVERIFY(qAbs(Form->frameGeometry().center().x() - Centre.x()) <= 2);
        QVERIFY(qAbs(Form->frameGeometry().center().y() - Centre.y()) <= 2);
    }

    void theMenuHasItsEntriesAndAccelerators()
    {
        Form = std::make_unique<TFormControl>();
        const QList<QAction*> Top = Form->menuBar()->actions();
        // Exactly two top-level entries: Options first, then Help.
        QCOMPARE(Top.size(), 2);
        QCOMPARE(Top[0], Form->Options1->Action());
        QCOMPARE(Top[1], Form->About1->Action());
        const QList<QAction*> Options = Top[0]->menu()->actions();
        // Options holds Settings, the separator and Exit, in that order.
        QCOMPARE(Options, (QList<QAction*>{Form->MnuSettings->Action(), Form->N1->Action(),
                                           Form->Exit1->Action()}));
        QVERIFY(Form->N1->IsSeparator());
        // Qt would draw a separator's text beside its line.
        QVERIFY(Form->N1->Action()->text().isEmpty());
        // The separator keeps its caption "-" while its action text stays empty.
        QCOMPARE(Form->N1->Caption(), QString("-"));
        QCOMPARE(Top[1]->menu()->actions(), QList<QAction*>{Form->About2->Action()});
        // The ampersands mark the accelerators that the typing test uses: Alt+P opens Options and
        // S picks Settings.
        QCOMPARE(Form->Options1->Caption(), QString("O&ptions"));
        QCOMPARE(Form->MnuSettings->Caption(), QString("&Settings"));
        QCOMPARE(Form->Exit1->Caption(), QString("E&xit"));
        QCOMPARE(Form->About1->Caption(), QString("&Help"));
        QCOMPARE(Form->About2->Caption(), QString("&About..."));
    }

    void theTimersStartAsDesigned()
    {
        Form = std::make_unique<TFormControl>();
        // The poll interval in milliseconds is 1000 / Frequency in integer division; at the start
        // frequency of 20 this gives 50.
        QCOMPARE(Form->TimerJoy->Interval(), 1000 / Frequency);
        QVERIFY(Form->TimerJoy->Enabled());
        // TimerSettings is set to 1 ms but stays idle until a slide starts.
        QCOMPARE(Form->TimerSettings->Interval(), 1);
        QVERIFY(!Form->TimerSettings->Enabled());
        // Both settings buttons start disabled.
        QVERIFY(!Form->BtnOK->isEnabled());
        QVERIFY(!Form->BtnSobe->isEnabled());
        QCOMPARE(Form->CBPort->currentIndex(), 0);
        // The first port entry is selected at the start.
        QCOMPARE(Form->CBPort->currentText(), QString("378"));
    }

    // Right after start the user types, the keys going wherever the focus is, and opens
    // Options > Settings, before or after typing, then applies.
    void digitsTypedRightAfterStartFillTheHiddenFrequencyField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("typedFirst");
        QTest::addColumn<QString>("menuBy");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("interval");
        // clang-format off
        QTest::newRow("57, then the menu")                        << "57" << true  << "Alt+P" << "57" << 17;
        QTest::newRow("9 then 9, then the menu")                  << "99" << true  << "Alt+P" << "99" << 10;
        // A lone 5 leaves the second position blank, shown as "5 ", and applies as 5 once trimmed.
        QTest::newRow("a lone 5 starts the field over")           << "5"  << true  << "Alt+P" << "5 " << 200;
        QTest::newRow("the menu by Alt+P, then 57")               << "57" << false << "Alt+P" << "57" << 17;
        QTest::newRow("the menu by Alt+P, then a lone 5")         << "5"  << false << "Alt+P" << "5 " << 200;
        QTest::newRow("the menu bar by Alt alone, then a lone 5") << "5"  << false << "Alt"   << "5 " << 200;
        QTest::newRow("the menu by the mouse, then a lone 5")     << "5"  << false << "mouse" << "5 " << 200;
        // clang-format on
    }
    void digitsTypedRightAfterStartFillTheHiddenFrequencyField()
    {
        QFETCH(QString, typed);
        QFETCH(bool, typedFirst);
        QFETCH(QString, menuBy);
        QFETCH(QString, shown);
        QFETCH(int, interval);
        ShowForm();
        // The focus is already in the hidden field at the start, so keys typed before the menu go
        // into it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form->EDFreq));
        QCOMPARE(Form->EDFreq->text(), QString("20"));
        // InputRefused must never fire, because every digit typed is accepted.
        QSignalSpy Beeps(Form->EDFreq, &TMaskEdit::InputRefused);
        // Keys go to the window handle, so they reach whatever widget has the focus, as real
        // typing would.
        const auto Type = [&] {
            for (const QChar Digit : typed)
                QTest::keyClick(Form->windowHandle(), Digit.toLatin1());
        };

        if (typedFirst) {
            // Typing alone changes the field's text, but neither Frequency nor the 50 ms interval.
            Type();
            QCOMPARE(Form->EDFreq->text(), shown);
            // Typing alone changes nothing that polls.
            QCOMPARE(Frequency, 20);
            QCOMPARE(Form->TimerJoy->Interval(), 50);
        }
        // Mouse route: click Options in the menu bar, wait for its pop-up, then click Settings in
        // it.
        if (menuBy == "mouse") {
            const QRect Options = Form->Menu->actionGeometry(Form->Options1->Action());
            QTest::mouseClick(Form->Menu, Qt::LeftButton, {}, Options.center());
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), Patience);
            auto* Popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(Popup);
            QTest::mouseClick(Popup, Qt::LeftButton, {},
                              Popup->actionGeometry(Form->MnuSettings->Action()).center());
        } else {
            if (menuBy == "Alt") {
                // Alt alone gives the menu bar the focus; the test waits for that before P opens
                // Options.
                QTest::keyClick(Form->windowHandle(), Qt::Key_Alt);
                QTRY_VERIFY_WITH_TIMEOUT(Form->Menu->hasFocus(), Patience);
                QTest::keyClick(Form->windowHandle(), Qt::Key_P);
            } else {
                QTest::keyClick(Form->windowHandle(), Qt::Key_P, Qt::AltModifier);
            }
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), Patience);
            // S picks Settings through its accelerator in the open pop-up.
            QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_S);
        }
        // The pop-up must close before the settings state is checked.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), Patience);
        QVERIFY(SettingsOpen);
        // Opening settings returns the focus to the field, so digits typed after the menu land
        // there too.
        QTRY_VERIFY_WITH_TIMEOUT(Form->EDFreq->hasFocus(), Patience);
        if (!typedFirst)
            Type();
        QCOMPARE(Form->EDFreq->text(), shown);
        QCOMPARE(Beeps.count(), 0);

        // BtnOK is clicked only once TimerSettings is disabled, that is, after the slide.
        QTRY_VERIFY_WITH_TIMEOUT(!Form->TimerSettings->Enabled(), Patience);
        QTest::mouseClick(Form->BtnOK, Qt::LeftButton);
        // Applying sets Frequency from the trimmed text, so "5 " gives 5, and the poll interval
        // follows.
        QCOMPARE(Frequency, shown.trimmed().toInt());
        QCOMPARE(Form->TimerJoy->Interval(), interval);
    }

    void onlyTheSettingsControlsTakeTheFocusInTabOrder()
    {
        ShowForm();
        // BtnSobe starts disabled and is enabled here so that it joins the tab chain.
        Form->BtnSobe->setEnabled(true);
        QList<QWidget*> Visited;
        // Records the focus widget three times, pressing Tab after each record.
        for (int Step = 0; Step < 3; ++Step) {
            Visited << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Only these three take the focus, in this order.
        QCOMPARE(Visited, (QList<QWidget*>{static_cast<QWidget*>(Form->EDFreq), Form->CBPort,
                                           Form->BtnSobe}));
        // After the third Tab, the focus has wrapped back to the field.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form->EDFreq));
    }

    void aRecurringPollFailureIsShownOnceUntilAPollSucceeds()
    {
        // Created before the form so that it sees the first box; with LeaveOpen set, the box stays
        // up until CloseOpenBox is called.
        TBoxReader Boxes;
        Boxes.LeaveOpen = true;
        // Every poll fails from the first tick on.
        TSimulatedPort::Instance().AccessGranted = false;
        Form = std::make_unique<TFormControl>();

        // The box runs its own event loop inside the failed tick: what happens while it is
        // open is watched from timers running in that loop.
        int TicksWhileOpen = 0;
        // Counts the ticks that happen while a box is open; they run inside the box's own loop.
        connect(Form->TimerJoy, &TTimer::OnTimer, this, [&] {
            if (TBoxReader::OpenBox())
                ++TicksWhileOpen;
        });
        QTimer Closer;
        // Checks every 10 ms and closes the box once five ticks have passed under it.
        connect(&Closer, &QTimer::timeout, this, [&] {
            if (TicksWhileOpen >= 5)
                TBoxReader::CloseOpenBox();
        });
        Closer.start(10);
        Form->show();
        // Done when five ticks have run under the open box and it has been closed; despite all
        // those failed polls, only one box has appeared.
        QTRY_VERIFY_WITH_TIMEOUT(TicksWhileOpen >= 5 && !TBoxReader::OpenBox(), Patience);
        QCOMPARE(Boxes.Count, 1);
        QCOMPARE(Boxes.Text, QString("Privileged instruction."));

        // Polls go on failing after the box has been closed: still no second box.
        WaitTicks(5);
        // Five more failing polls after the box was closed still add no box.
        QCOMPARE(Boxes.Count, 1);

        // One poll that succeeds, and the next failure is news again.
        Boxes.LeaveOpen = false;
        // Polls succeed for two ticks.
        TSimulatedPort::Instance().AccessGranted = true;
        WaitTicks(2);
        // Failing again after that success brings a second box.
        TSimulatedPort::Instance().AccessGranted = false;
        QTRY_COMPARE_WITH_TIMEOUT(Boxes.Count, 2, Patience);
    }

    // Last: the form it creates is the application's main window for the rest of the run.
    void exitAndTheCloseBoxEndTheProgram_data()
    {
        QTest::addColumn<bool>("useCloseBox");
        QTest::addColumn<bool>("pollsFail");
        QTest::newRow("Options > Exit") << false << false;
        // Polls fail here, so one error box must come and go before the script ends the program.
        QTest::newRow("Options > Exit while every poll fails") << false << true;
        QTest::newRow("close box") << true << false;
    }
    void exitAndTheCloseBoxEndTheProgram()
    {
        QFETCH(bool, useCloseBox);
        QFETCH(bool, pollsFail);
        // Static, so the form is created once, through CreateForm, as the application's main
        // window, and the later rows reuse it.
        static TFormControl* Main = nullptr;
        if (!Main)
            TApplication::Instance()->CreateForm(Main);
        TSimulatedPort::Instance().AccessGranted = !pollsFail;
        TBoxReader Boxes;

        int Ticks = 0;
        // The connection is kept so that the lambda capturing the local Ticks is detached before
        // the function returns.
        QMetaObject::Connection Counting =
            connect(Main->TimerJoy, &TTimer::OnTimer, this, [&] { ++Ticks; });
        // Once the window has polled a few times (and any error box has come and gone), the
        // user ends the program.
        QTimer Script;
        // Every 10 ms: wait for five ticks with no modal widget open, then stop this timer and end
        // the program by the row's route.
        connect(&Script, &QTimer::timeout, this, [&] {
            if (Ticks < 5 || QApplication::activeModalWidget())
                return;
            Script.stop();
            if (useCloseBox)
                Main->close();
            else
                Main->Exit1->Click();
        });
        Script.start(10);
        // Quits the loop after 20 × 5000 ms = 100 s if the program never ends; the check below
        // reads it still active to prove it did not fire.
        QTimer Watchdog;
        Watchdog.setSingleShot(true);
        connect(&Watchdog, &QTimer::timeout, qApp, &QApplication::quit);
        Watchdog.start(20 * Patience);

        // Runs the application's own loop; it must return 0 when the program ends.
        QCOMPARE(TApplication::Instance()->Run(), 0);
        disconnect(Counting);
        QVERIFY2(Watchdog.isActive(), "the program did not end");
        // The window must no longer be visible once the program has ended.
        QVERIFY(!Main->isVisible());
        // Exactly one box when polls failed, none otherwise.
        QCOMPARE(Boxes.Count, pollsFail ? 1 : 0);
    }
};

int main(int Argc, char** Argv)
{
    // The application object is built before the test object so that the widgets have a
    // QApplication; qExec returns non-zero when any test failed.
    TApplication Application(Argc, Argv);
    TestMainWindow Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_main_window.moc"
