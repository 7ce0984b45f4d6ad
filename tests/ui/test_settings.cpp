/*
 * Tests the main window's settings area with Qt Test. Each test starts from ResetToStartState and
 * a freshly shown TFormControl. It then drives the menu entry, Apply (BtnOK) and collapse
 * (BtnSobe), and steps the slide by calling TimerSettingsTimer itself through RunSlide. Results
 * are read from the globals SettingsOpen, SavedHeight, TargetHeight, PortBase and Frequency, from
 * the form's widgets and timers, from the simulated port's access log, and from the message boxes
 * that TBoxReader collects. cleanup destroys the form, so no window or slide carries over into the
 * next test.
 */
#include "Application.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "MainWindowLayout.h"
#include "MaskEdit.h"
#include "Menus.h"
#include "MessageBoxReader.h"
#include "Pad.h"
#include "padloom.h"
#include "settings.h"
#include "SimPort.h"
#include "StartState.h"
#include "Timer.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Used as the timeout of every QTRY_ wait below, for focus, message boxes, the poll timer and port
// reads.
constexpr int Patience = 5000; // ms: the longest any condition may take to come true

} // namespace

// The settings area of the main window: the slide, applying port and rate, and what a failed
// apply leaves behind. The slide is driven tick by tick through its handler, so the timer's
// own pace never enters a result.
class TestSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TFormControl> Form;

    // Runs animation ticks until the timer stops; returns the height after each tick.
    std::vector<int> RunSlide()
    {
        // One entry per tick, including the final tick that only finds the target, so the size
        // counts ticks.
        std::vector<int> Heights;
        // Enabled is checked before each tick, so a slide that is already stopped gives an empty
        // vector. The 200-tick cap ends the loop even if the timer never stops.
        for (int Tick = 0; Tick < 200 && Form->TimerSettings->Enabled(); ++Tick) {
            Form->TimerSettingsTimer();
            Heights.push_back(Form->OuterHeight());
        }
        return Heights;
    }

    // Replaces the rate field's whole text in one call, with no key events. The last test types
    // real keys instead, to reach the field's own refusal.
    void Type(const char* Text) { Form->EDFreq->setText(Text); }

private slots:
    void initTestCase() { TApplication::Instance()->SetTitle("Padloom"); }

    // The globals are reset before the form is built, so its constructor sees the start state:
    // rate 20 and port 0x378, as later tests rely on.
    void init()
    {
        ResetToStartState();
        Form = std::make_unique<TFormControl>();
        Form->show();
        // Waiting for exposure makes geometry, activation and focus real before a test measures
        // them.
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }

    void cleanup() { Form.reset(); }

    void atStartTheAreaIsClosed()
    {
        QVERIFY(!SettingsOpen);
        QVERIFY(!Form->TimerSettings->Enabled());
        QVERIFY(Form->MnuSettings->Enabled());
        QVERIFY(!Form->BtnOK->isEnabled());
        QVERIFY(!Form->BtnSobe->isEnabled());
        // 50 ms is 1000 / 20, the poll interval for the start rate of 20 Hz.
        QCOMPARE(Form->TimerJoy->Interval(), 50);
    }

    void openingGrowsBySixPixelStepsAndOneShortLastStep_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("ticks");
        // 305 - 226 = 79 = 13 × 6 + 1, which gives 13 steps of 6, one step of 1, and a 15th tick
        // that only stops the timer.
        QTest::newRow("226 to 305: 13 steps of 6, one of 1") << 226 << 305 << 15;
        // 301 - 223 = 78 = 13 × 6, so the 13th step lands exactly on the target, and a 14th tick
        // stops the timer.
        QTest::newRow("a distance of 78: 13 steps of 6") << 223 << 301 << 14;
    }
    void openingGrowsBySixPixelStepsAndOneShortLastStep()
    {
        QFETCH(int, height);
        QFETCH(int, target);
        QFETCH(int, ticks);
        Form->SetOuterHeight(height);
        QCOMPARE(Form->OuterHeight(), height);
        // Captured before opening, to check at the end that only the bottom edge moved.
        const QRect Before = Form->frameGeometry();

        Form->MnuSettings->Click();
        QVERIFY(SettingsOpen);
        // The height at opening is saved; the collapse returns to it.
        QCOMPARE(SavedHeight, height);
        QCOMPARE(TargetHeight, target);
        QVERIFY(Form->TimerSettings->Enabled());
        QVERIFY(!Form->MnuSettings->Enabled());
        QVERIFY(Form->BtnOK->isEnabled() && Form->BtnSobe->isEnabled());

        const std::vector<int> Heights = RunSlide();
        QCOMPARE(int(Heights.size()), ticks);
        // The last tick is left out here because its step is zero; it is checked separately below.
        for (std::size_t Tick = 0; Tick + 1 < Heights.size(); ++Tick) {
            // The first step is measured from the starting height, and the others from the
            // previous tick.
            const int Step = Heights[Tick] - (Tick == 0 ? height : Heights[Tick - 1]);
            // A step may be other than 6 only on the tick that reaches the target, and even then
            // it must be positive, such as the step of 1 in the first row.
            QVERIFY2(Step == 6 || (Step > 0 && Heights[Tick] == target),
                     qPrintable(QString::number(Step)));
        }
        // The last tick only finds the target and stops; it never overshoots.
        QCOMPARE(Heights.back(), target);
        // The target is already reached one tick before the timer stops.
        QCOMPARE(Heights[Heights.size() - 2], target);
        QVERIFY(!Form->TimerSettings->Enabled());
        QVERIFY(Form->BtnOK->isEnabled());
        // The window grows at its bottom edge.
        QCOMPARE(Form->frameGeometry().topLeft(), Before.topLeft());
        QCOMPARE(Form->frameGeometry().width(), Before.width());
    }

    void collapsingAppliesAndReturnsToTheSavedHeight()
    {
        const int Closed = Form->OuterHeight();
        Form->MnuSettings->Click();
        RunSlide();
        // Index 2 is 3BC in the standard list of 378, 278 and 3BC.
        Form->CBPort->setItemIndex(2);
        Type("99");

        // Collapsing applies the settings and clears SettingsOpen at once, before any tick runs.
        Form->BtnSobe->click();
        QVERIFY(!SettingsOpen);
        QCOMPARE(PortBase, std::uint16_t{0x3BC});
        QCOMPARE(Frequency, 99);
        QVERIFY(Form->MnuSettings->Enabled());
        QVERIFY(!Form->BtnOK->isEnabled() && !Form->BtnSobe->isEnabled());

        RunSlide();
        QCOMPARE(Form->OuterHeight(), Closed);
        // Closed after a collapse: Apply is enabled again, out of sight.
        QVERIFY(Form->BtnOK->isEnabled());
        QVERIFY(!Form->BtnSobe->isEnabled());
    }

    // The collapse button, pressed with the focus on it and disabled by its press, hands the
    // focus on along the tab order; once the area is out of sight no hidden control keeps it,
    // and the window keeps the keyboard.
    void onceCollapsedNoHiddenControlHasTheFocus()
    {
        Form->activateWindow();
        // Keyboard focus only moves within the active window, so the test waits for activation
        // first.
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        Form->MnuSettings->Click();
        RunSlide();
        Form->BtnSobe->setFocus();
        // Focus can change later than setFocus returns, so the test waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(Form->BtnSobe->hasFocus(), Patience);
        // Space presses the button through the keyboard, so the focused button disables itself.
        QTest::keyClick(Form->BtnSobe, Qt::Key_Space);
        QVERIFY(!SettingsOpen);
        RunSlide();
        const QWidget* Focused = QApplication::focusWidget();
        const QString Name = Focused ? Focused->objectName() : QString();
        // Any widget left with the focus must still be visible on screen; if not, its object name
        // is printed.
        QVERIFY2(!Focused || !Focused->visibleRegion().isEmpty(), qPrintable(Name));
        QCOMPARE(QApplication::activeWindow(), Form.get());
    }

    void collapsingWhileOpeningReversesTheSlide()
    {
        const int Closed = Form->OuterHeight();
        Form->MnuSettings->Click();
        for (int Tick = 0; Tick < 3; ++Tick)
            Form->TimerSettingsTimer();
        // Three ticks of 6 give 18 pixels.
        QCOMPARE(Form->OuterHeight(), Closed + 18);

        Form->BtnSobe->click();
        Form->TimerSettingsTimer();
        // One tick after the collapse takes the height back by 6, from +18 to +12, so the slide
        // turns around where it stands.
        QCOMPARE(Form->OuterHeight(), Closed + 12);
        RunSlide();
        QCOMPARE(Form->OuterHeight(), Closed);
    }

    void reopeningWhileClosingSavesThePartlyClosedHeight()
    {
        const int Closed = Form->OuterHeight();
        Form->MnuSettings->Click();
        RunSlide();
        const int Open = Form->OuterHeight();
        Form->BtnSobe->click();
        for (int Tick = 0; Tick < 4; ++Tick)
            Form->TimerSettingsTimer();
        const int Partly = Form->OuterHeight();
        // Four closing ticks of 6 are 24 pixels below the open height.
        QCOMPARE(Partly, Open - 24);

        QVERIFY(Form->MnuSettings->Enabled());
        Form->MnuSettings->Click();
        // Reopening mid-close saves the partly closed height, not the original one, so the next
        // collapse ends there.
        QCOMPARE(SavedHeight, Partly);
        QCOMPARE(TargetHeight, OpenedHeight(Partly));
        RunSlide();
        Form->BtnSobe->click();
        RunSlide();
        QCOMPARE(Form->OuterHeight(), Partly);
        // The original closed height is therefore lost after this sequence.
        QVERIFY(Form->OuterHeight() > Closed);
    }

    void settingsWhileOpenDoesNothing()
    {
        Form->MnuSettings->Click();
        RunSlide();
        const int Saved = SavedHeight;
        const int Target = TargetHeight;
        // The entry is disabled; the handler itself also checks that the area is open.
        Form->MnuSettingsClick();
        QCOMPARE(SavedHeight, Saved);
        QCOMPARE(TargetHeight, Target);
        QVERIFY(!Form->TimerSettings->Enabled());
    }

    void aRateSetsThePollIntervalByIntegerDivision_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("interval");
        // The interval is 1000 / rate with truncation: 1000 / 3 = 333, 1000 / 7 = 142.8 → 142,
        // 1000 / 99 = 10.1 → 10.
        QTest::newRow("1 Hz") << "01" << 1 << 1000;
        QTest::newRow("3 Hz") << "03" << 3 << 333;
        QTest::newRow("7 Hz") << "07" << 7 << 142;
        QTest::newRow("20 Hz") << "20" << 20 << 50;
        QTest::newRow("99 Hz") << "99" << 99 << 10;
        // A single 5 counts as 5 in either position of the two-character field.
        QTest::newRow("a lone 5 in the second position") << " 5" << 5 << 200;
        QTest::newRow("a lone 5 in the first position") << "5 " << 5 << 200;
    }
    void aRateSetsThePollIntervalByIntegerDivision()
    {
        QFETCH(QString, text);
        QFETCH(int, frequency);
        QFETCH(int, interval);
        Form->MnuSettings->Click();
        Form->EDFreq->setText(text);
        // Apply works at once, even while the window is still opening.
        Form->BtnOK->click();
        QCOMPARE(Frequency, frequency);
        QCOMPARE(Form->TimerJoy->Interval(), interval);
        QVERIFY(Form->TimerJoy->Enabled());
        // Apply leaves the area open.
        QVERIFY(SettingsOpen);
    }

    void applyingTheRateInForceLeavesTheCountdownAlone()
    {
        Form->MnuSettings->Click();
        // "01" means 1 Hz, a 1000 ms interval.
        Type("01");
        Form->BtnOK->click();
        // Waits until more than 200 ms of the countdown have passed.
        QTRY_VERIFY_WITH_TIMEOUT(Form->TimerJoy->RemainingTime() < 800, Patience);
        // Reapplying the same rate must not restart the countdown, so the remaining time stays
        // under 800 ms.
        Form->BtnOK->click();
        QVERIFY(Form->TimerJoy->RemainingTime() < 800);
        // A different interval restarts the countdown there and then.
        Type("02");
        Form->BtnOK->click();
        // "02" means 500 ms; a fresh countdown leaves more than 400 ms remaining, which a
        // continued 1000 ms countdown already under 800 would not show as this.
        QVERIFY(Form->TimerJoy->RemainingTime() > 400);
    }

    void choosingWithoutApplyingChangesNothing()
    {
        Form->MnuSettings->Click();
        Form->CBPort->setItemIndex(1);
        Type("99");
        // These are the start values; the choice and the typed rate are not applied until Apply or
        // collapse is pressed.
        QCOMPARE(PortBase, std::uint16_t{0x378});
        QCOMPARE(Frequency, 20);
        QCOMPARE(Form->TimerJoy->Interval(), 50);
    }

    void aNewPortIsPolledFromTheNextRead()
    {
        Form->MnuSettings->Click();
        Form->CBPort->setItemIndex(1);
        Form->BtnOK->click();
        // Clearing after Apply means that only reads made since the change are logged.
        TSimulatedPort::Instance().Log.clear();
        // 37 entries are the length of one whole read. The first entry logged must be the latch
        // write of 2 to the new base, 0x278.
        QTRY_VERIFY_WITH_TIMEOUT(TSimulatedPort::Instance().Log.size() >= 37, Patience);
        QCOMPARE(TSimulatedPort::Instance().Log.front(), (TPortAccess{true, 0x278, 2}));
    }

    // The Port list: the three standard ports in their place, then the kernel's others in its
    // order, named as the three are; choosing the last moves the reads there.
    void thePortListOffersTheKernelsPorts_data()
    {
        // Each entry is the content of one parportN/base-addr file: decimal numbers, of which
        // these rows put the base first.
        QTest::addColumn<QByteArrayList>("Listed"); // base-addr of parport0, parport1, ...
        QTest::addColumn<QStringList>("Items");
        const QStringList Standard{"378", "278", "3BC"};
        QTest::newRow("no port registered") << QByteArrayList{} << Standard;
        // 888 is 0x378, already one of the standard three, so it adds no item.
        QTest::newRow("the board's port only") << QByteArrayList{"888\t1912\n"} << Standard;
        // 53264 is 0xD010, listed as upper-case hexadecimal after the standard three.
        QTest::newRow("a card") << QByteArrayList{"53264\t54288\n"}
                                << Standard + QStringList{"D010"};
        // 57344 is 0xE000 and 53264 is 0xD010; they keep the kernel's order of parport1 and then
        // parport2.
        QTest::newRow("the board's port and two cards")
            << QByteArrayList{"888\t1912\n", "57344\t58368\n", "53264\t54288\n"}
            << Standard + QStringList{"E000", "D010"};
        // The unreadable "card" entry is skipped, and 49152 is listed as C000.
        QTest::newRow("a card with garbage beside it")
            << QByteArrayList{"card\n", "49152\n"} << Standard + QStringList{"C000"};
    }

    void thePortListOffersTheKernelsPorts()
    {
        QFETCH(QByteArrayList, Listed);
        QFETCH(QStringList, Items);
        // The directory and its files are removed when Kernel goes out of scope.
        QTemporaryDir Kernel;
        QVERIFY(Kernel.isValid());
        for (int Index = 0; Index < Listed.size(); ++Index) {
            const QString Port = Kernel.filePath(QString("parport%1").arg(Index));
            QVERIFY(QDir().mkpath(Port));
            QFile BaseAddr(Port + "/base-addr");
            QVERIFY(BaseAddr.open(QIODevice::WriteOnly));
            QCOMPARE(BaseAddr.write(Listed[Index]), Listed[Index].size());
        }
        // The old form is destroyed first, so that only the new form is built while the folder
        // points at the temporary tree.
        Form.reset();
        const std::string Kept = std::exchange(PortListFolder, Kernel.path().toStdString());
        Form = std::make_unique<TFormControl>();
        // The folder is restored before show, so the list must be built during construction.
        // Restoring here keeps the real folder for every later test.
        PortListFolder = Kept;
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));

        QCOMPARE(Form->CBPort->items(), Items);
        QCOMPARE(Form->CBPort->itemIndex(), 0);
        // Whatever is listed, the first item and the port in use stay 378.
        QCOMPARE(PortBase, std::uint16_t{0x378});
        Form->MnuSettings->Click();
        Form->CBPort->setItemIndex(static_cast<int>(Items.size()) - 1);
        Form->BtnOK->click();
        // Item texts are hexadecimal, so parsing with base 16 gives the expected port.
        const auto Base = static_cast<std::uint16_t>(Items.last().toUInt(nullptr, 16));
        QCOMPARE(PortBase, Base);
        TSimulatedPort::Instance().Log.clear();
        QTRY_VERIFY_WITH_TIMEOUT(TSimulatedPort::Instance().Log.size() >= 37, Patience);
        QCOMPARE(TSimulatedPort::Instance().Log.front(), (TPortAccess{true, Base, 2}));
    }

    void aFailedApplyKeepsThePortChoiceAndTheOldRate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("frequency");
        // clang-format off
        QTest::newRow("both positions empty") << "  " << "'' is not a valid integer value." << 20;
        // Here the rate is stored as 0 before the division fails, while the poll interval keeps
        // its 50 ms.
        QTest::newRow("zero")                 << "00" << "Division by zero."                << 0;
        QTest::newRow("a lone zero")          << " 0" << "Division by zero."                << 0;
        // clang-format on
    }
    void aFailedApplyKeepsThePortChoiceAndTheOldRate()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, frequency);
        TBoxReader Boxes;
        Form->MnuSettings->Click();
        Form->CBPort->setItemIndex(1);
        Form->EDFreq->setText(text);
        Form->BtnOK->click();
        // Exactly one message box is shown per failed apply.
        QCOMPARE(Boxes.Texts, QStringList{message});
        // The port choice of 278 is applied even though the rate fails.
        QCOMPARE(PortBase, std::uint16_t{0x278});
        QCOMPARE(Frequency, frequency);
        QCOMPARE(Form->TimerJoy->Interval(), 50);
        // The failure leaves the poll timer running at its old interval.
        QVERIFY(Form->TimerJoy->Enabled());
    }

    void aFailedCollapseLeavesTheAreaOpen()
    {
        TBoxReader Boxes;
        Form->MnuSettings->Click();
        RunSlide();
        const int Open = Form->OuterHeight();
        Type("00");
        Form->BtnSobe->click();
        QCOMPARE(Boxes.Texts, QStringList{"Division by zero."});
        // Open after a failed collapse: the menu entry is back but the area is still open.
        QVERIFY(SettingsOpen);
        QVERIFY(Form->MnuSettings->Enabled());
        QVERIFY(Form->BtnOK->isEnabled() && Form->BtnSobe->isEnabled());
        // No slide starts when the collapse fails.
        QVERIFY(!Form->TimerSettings->Enabled());
        Form->MnuSettings->Click();
        // Clicking the re-enabled entry while the area is open starts nothing and leaves the
        // height alone.
        QVERIFY(!Form->TimerSettings->Enabled());
        QCOMPARE(Form->OuterHeight(), Open);

        // Corrected, the collapse goes through.
        Type("10");
        Form->BtnSobe->click();
        QVERIFY(!SettingsOpen);
        // "10" gives 1000 / 10 = 100 ms.
        QCOMPARE(Form->TimerJoy->Interval(), 100);
        RunSlide();
        // SavedHeight still holds the height saved when the area opened.
        QCOMPARE(Form->OuterHeight(), SavedHeight);
    }

    void collapsingFromAnUnfinishedFieldIsRefusedByTheField()
    {
        TBoxReader Boxes;
        Form->MnuSettings->Click();
        RunSlide();
        Form->EDFreq->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(Form->EDFreq->hasFocus(), Patience);
        // End then Backspace deletes the last digit of "20" from the keyboard.
        QTest::keyClick(Form->EDFreq, Qt::Key_End);
        QTest::keyClick(Form->EDFreq, Qt::Key_Backspace);
        // The deleted position stays as a space, leaving an unfinished value.
        QCOMPARE(Form->EDFreq->text(), QString("2 "));

        // A real mouse click moves the focus away from the field, which lets the field refuse the
        // unfinished value.
        QTest::mouseClick(Form->BtnSobe, Qt::LeftButton);
        // The message box may appear after the click returns, so the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(
            Boxes.Texts, QStringList{"Invalid input value.  Use escape key to abandon changes."},
            Patience);
        QVERIFY(SettingsOpen);
        QCOMPARE(Frequency, 20);
        QCOMPARE(Form->TimerJoy->Interval(), 50);
        // The refusal keeps the focus in the field, and nothing is applied.
        QCOMPARE(Form->focusWidget(), static_cast<QWidget*>(Form->EDFreq));
    }
};

int main(int Argc, char** Argv)
{
    // The application object must exist before the test builds any widget.
    TApplication Application(Argc, Argv);
    TestSettings Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_settings.moc"
