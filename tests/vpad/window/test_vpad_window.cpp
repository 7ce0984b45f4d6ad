/*
 * Tests the pad's button window from the outside. Each test builds its own TButtonSource and
 * TParallelPorts, hands both to a TButtonWindow, and then either drives the window with keys and
 * the mouse or changes the source and ports directly and reads back the held mask and the tiles.
 * Live figures reach the window through its Figures callback, and they are checked as drawn
 * labels. FormatFigures, TRecentReads and PlaceBeside are also checked on their own, with no
 * window. Where the window shows a change only after the event loop has run, the checks use QTRY_
 * so they retry until it does.
 */
#include "ButtonWindow.h"
#include "RecentReads.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// The button window: keys and mouse hold buttons on the virtual pad, and the tiles show what
// is held from elsewhere; where it goes beside the program's window; the port it moves the pad
// to; the live figures; and what closing it does.

using namespace vpad;

namespace
{

using namespace std::chrono_literals;

// Tiles are found by accessible name, not by text, because a latched tile's text gains brackets,
// as "[Y]". Returns nullptr when no push button carries the name.
QPushButton* Tile(TButtonWindow& Window, const QString& Name)
{
    for (QPushButton* Button : Window.findChildren<QPushButton*>())
        if (Button->accessibleName() == Name)
            return Button;
    return nullptr;
}

// Matches the visible text exactly and returns the first such button in findChildren order, or
// nullptr.
QPushButton* ButtonLabelled(TButtonWindow& Window, const QString& Text)
{
    for (QPushButton* Button : Window.findChildren<QPushButton*>())
        if (Button->text() == Text)
            return Button;
    return nullptr;
}

// Whether the label's whole text, wrapped where the label wraps, fits inside it.
bool TextFits(const QLabel& Label)
{
    const QRect Room = Label.contentsRect();
    // The measuring box is as wide as the label but far taller (a 200x20 label is measured in
    // 200x300), so the needed height is never clipped to the room. Without word wrap, a long line
    // reports a width beyond the room instead.
    const QRect Needed =
        Label.fontMetrics().boundingRect(QRect(0, 0, Room.width(), 10 * Room.height() + 100),
                                         Label.wordWrap() ? Qt::TextWordWrap : 0, Label.text());
    return Needed.width() <= Room.width() && Needed.height() <= Room.height();
}

// Only a whole-text match counts, so "Program reads: 378" does not match "Program reads: 378, not
// the pad's port".
bool Shows(TButtonWindow& Window, const QString& Text)
{
    for (QLabel* Label : Window.findChildren<QLabel*>())
        if (Label->text() == Text)
            return true;
    return false;
}

// The tiles' appearance: which are sunken (and bold with it), and the text each shows, as one
// readable line.
QString Appearance(TButtonWindow& Window)
{
    // The names run in a fixed order, which is the order the expected strings use, as in
    // "Start:down:Start A:down:A L:down:[L] R:down:[R]".
    QStringList Parts;
    for (const char* Name :
         {"B", "Y", "Select", "Start", "Up", "Down", "Left", "Right", "A", "X", "L", "R"}) {
        QPushButton* Button = Tile(Window, Name);
        const bool Bold = Button->font().bold();
        // Sunken and bold gives "down", sunken but plain gives "down-plain", raised but bold gives
        // "up-bold", and raised and plain gives "up", so a mismatch between sinking and boldness
        // shows up in the text.
        const QString State =
            Button->isDown() ? (Bold ? "down" : "down-plain") : (Bold ? "up-bold" : "up");
        // Only a raised, plain tile without brackets is left out. An empty result therefore means
        // every tile is at rest. A latched Y, sunken and bold with text "[Y]", adds "Y:down:[Y]".
        if (State != "up" || Button->text().startsWith('['))
            Parts << QString("%1:%2:%3").arg(Name, State, Button->text());
    }
    return Parts.join(' ');
}

} // namespace

// Registers TRunFigures with Qt's meta-type system so figuresAsShown_data can use it as a test
// column.
Q_DECLARE_METATYPE(TRunFigures)

class TestVpadWindow : public QObject
{
    Q_OBJECT

private slots:
    void keysHoldTheirButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("button");
        QTest::newRow("A") << int(Qt::Key_A) << int(pbA);
        QTest::newRow("Up") << int(Qt::Key_Up) << int(pbUp);
        QTest::newRow("Space is Select") << int(Qt::Key_Space) << int(pbSelect);
        // Start is held by the keypad's Enter here; tipsNameTheKeys checks Return for it.
        QTest::newRow("keypad Enter is Start") << int(Qt::Key_Enter) << int(pbStart);
    }
    void keysHoldTheirButtons()
    {
        QFETCH(int, key);
        QFETCH(int, button);
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        QTest::keyPress(&Window, Qt::Key(key));
        // Held is a bit mask with one bit per button index, so pressing A alone gives exactly 1 <<
        // pbA.
        QCOMPARE(Buttons.Held(), std::uint16_t(1u << button));
        QTest::keyRelease(&Window, Qt::Key(key));
        QCOMPARE(Buttons.Held(), std::uint16_t{0});
    }

    void mouseHoldsAndRightClickLatches()
    {
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        QPushButton* B = Tile(Window, "B");
        QPushButton* L = Tile(Window, "L");
        QVERIFY(B && L);
        // A left press holds the button only until the release, which clears the whole mask again.
        QTest::mousePress(B, Qt::LeftButton);
        QCOMPARE(Buttons.Held(), std::uint16_t(1u << pbB));
        QTest::mouseRelease(B, Qt::LeftButton);
        QCOMPARE(Buttons.Held(), std::uint16_t{0});

        // A right click is a press and release, yet the button stays held and the tile stays
        // sunken: it latches.
        QTest::mousePress(L, Qt::RightButton);
        QTest::mouseRelease(L, Qt::RightButton);
        QCOMPARE(Buttons.Held(), std::uint16_t(1u << pbL));
        QVERIFY(L->isDown());
        // A right press alone is enough to drop the latch; no release is needed before Held reads
        // 0.
        QTest::mousePress(L, Qt::RightButton);
        QCOMPARE(Buttons.Held(), std::uint16_t{0});
    }

    void tilesShowButtonsHeldElsewhere()
    {
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        // Changes applied straight to the source, such as those from a command pipe, reach the
        // tiles only later, hence QTRY_. Applying AllButtons with false lets every button go.
        Buttons.Apply({pbX, true});
        QTRY_VERIFY(Tile(Window, "X")->isDown());
        Buttons.Apply({AllButtons, false});
        QTRY_VERIFY(!Tile(Window, "X")->isDown());
    }

    // Each tile's tip names the key that holds it, and that key does.
    void tipsNameTheKeys_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<int>("Key");
        QTest::addColumn<QString>("KeyText");
        QTest::newRow("B") << "B" << int(Qt::Key_B) << "B";
        QTest::newRow("Y") << "Y" << int(Qt::Key_Y) << "Y";
        QTest::newRow("Select") << "Select" << int(Qt::Key_Space) << "Space";
        QTest::newRow("Start") << "Start" << int(Qt::Key_Return) << "Enter";
        QTest::newRow("Up") << "Up" << int(Qt::Key_Up) << "Up arrow";
        QTest::newRow("Down") << "Down" << int(Qt::Key_Down) << "Down arrow";
        QTest::newRow("Left") << "Left" << int(Qt::Key_Left) << "Left arrow";
        QTest::newRow("Right") << "Right" << int(Qt::Key_Right) << "Right arrow";
        QTest::newRow("A") << "A" << int(Qt::Key_A) << "A";
        QTest::newRow("X") << "X" << int(Qt::Key_X) << "X";
        QTest::newRow("L") << "L" << int(Qt::Key_L) << "L";
        QTest::newRow("R") << "R" << int(Qt::Key_R) << "R";
    }
    void tipsNameTheKeys()
    {
        QFETCH(QString, Name);
        QFETCH(int, Key);
        QFETCH(QString, KeyText);
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        QPushButton* Button = Tile(Window, Name);
        QVERIFY(Button);
        // The tip must name the key followed by a semicolon, so "key Space;" is checked rather
        // than a bare "Space".
        QVERIFY2(Button->toolTip().contains("key " + KeyText + ";"), qPrintable(Button->toolTip()));
        QTest::keyPress(&Window, Qt::Key(Key));
        QVERIFY(Button->isDown());
        // A key hold leaves only this tile listed, sunken and bold with its plain text.
        QCOMPARE(Appearance(Window), Name + ":down:" + Button->text());
        QTest::keyRelease(&Window, Qt::Key(Key));
        QCOMPARE(Appearance(Window), QString());
    }

    // Held tiles are sunken; latched ones sunken with their name in brackets; released ones
    // raised, whoever held them.
    void tilesTellHeldLatchedReleased_data()
    {
        QTest::addColumn<QStringList>("Steps");
        QTest::addColumn<QString>("Shown");
        QTest::newRow("nothing done") << QStringList{} << "";
        QTest::newRow("mouse holds") << QStringList{"mouse press A"} << "A:down:A";
        QTest::newRow("mouse lets go") << QStringList{"mouse press A", "mouse release A"} << "";
        QTest::newRow("key holds") << QStringList{"key press L"} << "L:down:L";
        QTest::newRow("command pipe holds")
            << QStringList{"command press Start"} << "Start:down:Start";
        QTest::newRow("right click latches") << QStringList{"right click Y"} << "Y:down:[Y]";
        QTest::newRow("second right click releases")
            << QStringList{"right click Y", "right click Y"} << "";
        QTest::newRow("latched and held side by side")
            << QStringList{"right click Y", "key press B"} << "B:down:B Y:down:[Y]";
        QTest::newRow("its key releases a latched button")
            << QStringList{"right click X", "key press X", "key release X"} << "";
        QTest::newRow("the command pipe releases a latched button")
            << QStringList{"right click R", "command release R"} << "";
    }
    void tilesTellHeldLatchedReleased()
    {
        QFETCH(QStringList, Steps);
        QFETCH(QString, Shown);
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        // Key steps may name only L, B or X; Keys.at throws for any other name.
        const std::map<QString, Qt::Key> Keys{{"L", Qt::Key_L}, {"B", Qt::Key_B}, {"X", Qt::Key_X}};
        for (const QString& Step : Steps) {
            // Each step's last word is the tile's accessible name. The "command" steps pass
            // everything after the first word, such as "press Start", to ParseCommand.
            const QString Name = Step.section(' ', -1);
            QPushButton* Button = Tile(Window, Name);
            QVERIFY2(Button, qPrintable(Step));
            if (Step.startsWith("mouse press"))
                QTest::mousePress(Button, Qt::LeftButton);
            else if (Step.startsWith("mouse release"))
                QTest::mouseRelease(Button, Qt::LeftButton);
            else if (Step.startsWith("right click"))
                QTest::mouseClick(Button, Qt::RightButton);
            else if (Step.startsWith("key press"))
                QTest::keyPress(&Window, Keys.at(Name));
            else if (Step.startsWith("key release"))
                QTest::keyRelease(&Window, Keys.at(Name));
            else
                Buttons.Apply(*ParseCommand(Step.section(' ', 1).toStdString()));
        }
        // Retries, since steps applied through the source show on the tiles only after the event
        // loop runs.
        QTRY_COMPARE(Appearance(Window), Shown);
    }

    void releaseAllLetsGoOfEverything_data()
    {
        QTest::addColumn<bool>("ByKey");
        QTest::newRow("Release all button") << false;
        QTest::newRow("Esc key") << true;
    }
    void releaseAllLetsGoOfEverything()
    {
        QFETCH(bool, ByKey);
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        // Builds up four holders at once, two right-click latches, one from the source and one
        // key, so that releasing all has each kind to clear.
        QTest::mouseClick(Tile(Window, "L"), Qt::RightButton);
        QTest::mouseClick(Tile(Window, "R"), Qt::RightButton);
        Buttons.Apply({pbStart, true});
        QTest::keyPress(&Window, Qt::Key_A);
        QTRY_COMPARE(Appearance(Window), "Start:down:Start A:down:A L:down:[L] R:down:[R]");

        QPushButton* Release = ButtonLabelled(Window, "Release all");
        QVERIFY(Release);
        QVERIFY2(Release->toolTip().contains("Esc"), qPrintable(Release->toolTip()));
        if (ByKey)
            QTest::keyClick(&Window, Qt::Key_Escape);
        else
            QTest::mouseClick(Release, Qt::LeftButton);
        // Checked without retrying: Release all, by button or by Esc, clears the mask and the
        // tiles before control returns.
        QCOMPARE(Buttons.Held(), std::uint16_t{0});
        QCOMPARE(Appearance(Window), QString());
        // A latch released is gone: the next right click latches afresh.
        QTest::mouseClick(Tile(Window, "L"), Qt::RightButton);
        QCOMPARE(Buttons.Held(), std::uint16_t(1u << pbL));
    }

    // The list starts at the pad's port; a choice moves the pad there at once, and the
    // program's reads are then told apart from the pad's port.
    void portChoiceMovesThePad_data()
    {
        QTest::addColumn<bool>("ByKey");
        QTest::newRow("port list") << false;
        QTest::newRow("key P") << true;
    }
    void portChoiceMovesThePad()
    {
        QFETCH(bool, ByKey);
        TButtonSource Buttons;
        // The ports start with the pad at 0x378, and the Figures callback says the program reads
        // 0x378 too, so the label starts without the warning.
        TParallelPorts Ports(0x378);
        TButtonWindow Window(Buttons, Ports);
        Window.Figures = [] {
            TRunFigures Figures;
            Figures.PortBeingRead = 0x378;
            return Figures;
        };
        auto* Port = Window.findChild<QComboBox*>();
        QVERIFY(Port);
        QCOMPARE(Port->currentText(), "378");
        QTRY_VERIFY(Shows(Window, "Program reads: 378"));

        // The Down arrow on the list and the P key on the window each step one entry through 378,
        // 278 and 3BC.
        const auto Next = [&] {
            if (ByKey)
                QTest::keyClick(&Window, Qt::Key_P);
            else
                QTest::keyClick(Port, Qt::Key_Down);
        };
        Next();
        QCOMPARE(Port->currentText(), "278");
        QCOMPARE(Ports.PadBase(), 0x278);
        // Moving the pad away from 0x378 changes the label at once, with no retry, while the
        // program still reads 378.
        QVERIFY(Shows(Window, "Program reads: 378, not the pad's port"));
        Next();
        QCOMPARE(Port->currentText(), "3BC");
        QCOMPARE(Ports.PadBase(), 0x3BC);
        // Only P is checked to wrap from 3BC back to 378; the list is not pressed past its last
        // entry.
        if (ByKey) {
            Next();
            QCOMPARE(Ports.PadBase(), 0x378);
            QVERIFY(Shows(Window, "Program reads: 378"));
        }
    }

    void portListStartsAtThePadsPort()
    {
        TButtonSource Buttons;
        TParallelPorts Ports(0x3BC);
        TButtonWindow Window(Buttons, Ports);
        // The current entry follows the base given to TParallelPorts, while the list keeps its
        // fixed order.
        QCOMPARE(Window.findChild<QComboBox*>()->currentText(), "3BC");
        QStringList Items;
        for (int Index = 0; Index < Window.findChild<QComboBox*>()->count(); ++Index)
            Items << Window.findChild<QComboBox*>()->itemText(Index);
        QCOMPARE(Items, (QStringList{"378", "278", "3BC"}));
    }

    void figuresAreShownLive()
    {
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        TRunFigures Given;
        // Given is captured by reference, so later edits to it are what the window shows on its
        // next update, which the QTRY_ waits for.
        Window.Figures = [&] { return Given; };
        QTRY_VERIFY(Shows(Window, "Well-formed: 0, malformed: 0"));
        Given.WellFormed = 41;
        Given.Malformed = 2;
        Given.ReadsPerSecond = 20;
        QTRY_VERIFY(Shows(Window, "Well-formed: 41, malformed: 2"));
        // The rate is drawn with one decimal, so 20 shows as "20.0".
        QVERIFY(Shows(Window, "Reads per second: 20.0"));
    }

    // However long the list of buttons the last read saw, the window keeps its size, and it
    // is the same again once the list is short.
    void keepsItsSizeWhateverTheLastReadSaw()
    {
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        TRunFigures Given;
        Given.LastReadHeld = 0;
        Window.Figures = [&] { return Given; };
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        QTRY_VERIFY(Shows(Window, "Last read: none"));
        const QSize AtRest = Window.size();

        // Sets all twelve bits, (1 << 12) - 1 = 4095, for the longest list the last read can show.
        Given.LastReadHeld = (1u << PadButtonCount) - 1;
        QTRY_VERIFY(!Shows(Window, "Last read: none"));
        // Lets pending layout events run before the size is compared.
        QTest::qWait(0);
        QCOMPARE(Window.size(), AtRest);
        // The longest text must also fit inside each label as laid out.
        for (const QLabel* Label : Window.findChildren<QLabel*>())
            QVERIFY2(TextFits(*Label), qPrintable(Label->text()));

        Given.LastReadHeld = 0;
        QTRY_VERIFY(Shows(Window, "Last read: none"));
        QCOMPARE(Window.size(), AtRest);
    }

    // The window carries the pad's icon at both its sizes, and the cross's right arrow stands
    // apart from the letter beside it.
    void iconAndLayout()
    {
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        // The message gives the number of icon sizes when the 16 and 32 pixel ones are not both
        // there.
        const QList<QSize> Sizes = Window.windowIcon().availableSizes();
        QVERIFY2(Sizes.contains(QSize(16, 16)) && Sizes.contains(QSize(32, 32)),
                 qPrintable(QString::number(Sizes.size())));
        const QRect Right = Tile(Window, "Right")->geometry();
        const QRect Y = Tile(Window, "Y")->geometry();
        // The gap between the Right tile and the Y tile must exceed half of Right's width: for a
        // 40 pixel tile, more than 20 pixels.
        QVERIFY2(Y.left() - Right.right() > Right.width() / 2,
                 qPrintable(QString("%1 .. %2").arg(Right.right()).arg(Y.left())));
    }

    void figuresAsShown_data()
    {
        QTest::addColumn<TRunFigures>("Figures");
        QTest::addColumn<QStringList>("Lines");
        // A default TRunFigures reads "none yet" and "no port yet", while one with LastReadHeld
        // set to 0 reads just "none".
        QTest::newRow("nothing read yet")
            << TRunFigures{}
            << QStringList{"Program reads: no port yet", "Reads per second: none",
                           "Interval, median: none yet", "Well-formed: 0, malformed: 0",
                           "Last read: none yet"};
        // Shows rounding to one decimal: 20.04 becomes "20.0" and 49.95 becomes "50.0 ms".
        QTest::newRow("20 Hz on the pad's port, nothing pressed")
            << TRunFigures{.WellFormed = 1234,
                           .ReadsPerSecond = 20.04,
                           .IntervalMedianMs = 49.95,
                           .LastReadHeld = 0,
                           .PortBeingRead = 0x378,
                           .End = std::nullopt}
            << QStringList{"Program reads: 378", "Reads per second: 20.0",
                           "Interval, median: 50.0 ms", "Well-formed: 1234, malformed: 0",
                           "Last read: none"};
        // Port 0x3BC differs from the pad's 0x378 passed to FormatFigures, so the warning is
        // appended.
        QTest::newRow("another port, buttons pressed")
            << TRunFigures{.WellFormed = 7,
                           .Malformed = 3,
                           .ReadsPerSecond = 99.0,
                           .IntervalMedianMs = 10.1,
                           .LastReadHeld = (1u << pbA) | (1u << pbStart),
                           .PortBeingRead = 0x3BC,
                           .End = std::nullopt}
            << QStringList{"Program reads: 3BC, not the pad's port", "Reads per second: 99.0",
                           "Interval, median: 10.1 ms", "Well-formed: 7, malformed: 3",
                           "Last read: Start A"};
    }
    void figuresAsShown()
    {
        QFETCH(TRunFigures, Figures);
        QFETCH(QStringList, Lines);
        const TFigureTexts Texts = FormatFigures(Figures, 0x378);
        QCOMPARE(
            (QStringList{Texts.Reading, Texts.Rate, Texts.Interval, Texts.Counts, Texts.LastRead}),
            Lines);
    }

    // The rate and the median interval follow the last few seconds, so a change of the
    // program's polling rate shows at once; the run's other figures pass unchanged.
    void recentReadsSetTheRateAndInterval_data()
    {
        // Each entry adds one second of reads at that period: 50 ms gives 20 reads, 20 ms gives
        // 50.
        QTest::addColumn<QList<int>>("PeriodsMs"); // reads at this period for one second each
        QTest::addColumn<int>("QuietMs");          // then this long without a read
        QTest::addColumn<double>("Rate");          // < 0: none
        QTest::addColumn<double>("MedianMs");
        QTest::newRow("steady 20 Hz") << QList<int>{50, 50, 50, 50, 50} << 0 << 20.0 << 50.0;
        QTest::newRow("first second") << QList<int>{50} << 0 << 20.0 << 50.0;
        // After five seconds at 20 Hz and four at 50 Hz, only 50 Hz and 20 ms show, so the older
        // reads have left the window.
        QTest::newRow("from 20 to 50 Hz")
            << QList<int>{50, 50, 50, 50, 50, 20, 20, 20, 20} << 0 << 50.0 << 20.0;
        // Ten quiet seconds after the last read leave no recent reads, so there is no rate and no
        // median at all.
        QTest::newRow("stopped long ago") << QList<int>{50, 50} << 10000 << -1.0 << -1.0;
    }
    void recentReadsSetTheRateAndInterval()
    {
        QFETCH(QList<int>, PeriodsMs);
        QFETCH(int, QuietMs);
        QFETCH(double, Rate);
        QFETCH(double, MedianMs);
        TRecentReads Recent;
        TClock::time_point Now{};
        long long Reads = 0;
        for (const int Period : PeriodsMs)
            for (int Elapsed = 0; Elapsed < 1000; Elapsed += Period) {
                Now += std::chrono::milliseconds(Period);
                // A read is 37 accesses; it counts with its last.
                for (int Access = 0; Access < 36; ++Access)
                    Recent.Update(Reads, Now);
                // Only this last call raises the count. The 36 before it pass the same count, and
                // they must not count as reads.
                Recent.Update(++Reads, Now);
            }
        // The run's figures as a whole, with a rate and an interval of their own.
        const TRunFigures Run{.WellFormed = Reads,
                              .Malformed = 1,
                              .ReadsPerSecond = 1.0,
                              .IntervalMedianMs = 1000.0,
                              .LastReadHeld = 1u << pbY,
                              .PortBeingRead = 0x278,
                              .End = std::nullopt};
        // Over is asked at QuietMs after the last read, so the quiet time counts toward the ageing
        // of recent reads.
        const TRunFigures Figures = Recent.Over(Run, Now + std::chrono::milliseconds(QuietMs));
        QCOMPARE(Figures.WellFormed, Reads);
        QCOMPARE(Figures.Malformed, 1);
        QCOMPARE(Figures.LastReadHeld, std::uint16_t(1u << pbY));
        QCOMPARE(Figures.PortBeingRead, std::uint16_t(0x278));
        if (Rate < 0) {
            QVERIFY(!Figures.ReadsPerSecond);
            QVERIFY(!Figures.IntervalMedianMs);
            return;
        }
        QVERIFY(Figures.ReadsPerSecond && Figures.IntervalMedianMs);
        // The rate is compared to one decimal by scaling by ten and rounding; the median uses
        // QCOMPARE's fuzzy comparison of doubles.
        QCOMPARE(qRound(*Figures.ReadsPerSecond * 10), qRound(Rate * 10));
        QCOMPARE(*Figures.IntervalMedianMs, MedianMs);
    }

    // Closing the window asks, once, for the program to end, and the window goes.
    void closingEndsTheProgram()
    {
        TButtonSource Buttons;
        TParallelPorts Ports;
        TButtonWindow Window(Buttons, Ports);
        int Requests = 0;
        Window.OnClose = [&] { ++Requests; };
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        // close returns true only when the close is accepted. OnClose must then have run exactly
        // once, and the window must be hidden.
        QVERIFY(Window.close());
        QCOMPARE(Requests, 1);
        QVERIFY(!Window.isVisible());
    }

    // Beside the program's window, never over it, wholly on the screen: to its right, or below
    // the room it grows into where the screen is too narrow.
    void placementBesideTheProgram_data()
    {
        QTest::addColumn<QRect>("Available");
        QTest::addColumn<QRect>("Program");
        // Growth is how far the program's window may grow below its bottom edge; the pad must keep
        // clear of that strip too.
        QTest::addColumn<int>("Growth");
        QTest::addColumn<QSize>("Pad");
        QTest::addColumn<int>("Side");
        const int Right = int(TPlacementSide::Right);
        const int Below = int(TPlacementSide::Below);
        const int Edge = int(TPlacementSide::ScreenEdge);
        // The program's window centred, as it places itself; the pad window's sizes as drawn.
        QTest::newRow("1024x768 at 96 dpi") << QRect(0, 0, 1024, 768) << QRect(332, 308, 358, 150)
                                            << 52 << QSize(264, 346) << Right;
        QTest::newRow("1280x1024 at 120 dpi, in Qt's pixels")
            << QRect(0, 0, 1024, 819) << QRect(326, 331, 372, 155) << 54 << QSize(264, 346)
            << Right;
        QTest::newRow("1280x1024 at 120 dpi, framed by a window manager")
            << QRect(0, 0, 1280, 994) << QRect(404, 380, 471, 224) << 78 << QSize(336, 470)
            << Right;
        QTest::newRow("panel on the left of a 1024x768 screen")
            << QRect(48, 0, 976, 768) << QRect(357, 308, 358, 150) << 52 << QSize(264, 346)
            << Right;
        // Only 768 - 563 = 205 pixels are free to the right, too few for 264. The grown bottom is
        // 437 + 150 - 1 + 52 = 638, and 639 + 346 still fits in 1024, so the pad goes below.
        QTest::newRow("portrait 768x1024") << QRect(0, 0, 768, 1024) << QRect(205, 437, 358, 150)
                                           << 52 << QSize(264, 346) << Below;
        QTest::newRow("below, kept off the right edge")
            << QRect(0, 0, 600, 1000) << QRect(300, 100, 290, 150) << 52 << QSize(400, 300)
            << Below;
        // The program's bottom is at 999, so a 346 pixel pad beside it is only on the screen if it
        // moves up, which a top at or above the program's allows.
        QTest::newRow("program low on the screen: pad moved up")
            << QRect(0, 0, 1280, 1024) << QRect(100, 850, 358, 150) << 52 << QSize(264, 346)
            << Right;
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QRect(2327, 414, 465, 194)
                                       << 67 << QSize(330, 433) << Right;
        // 221 pixels free to the right and 600 - 427 = 173 below are both too small, so the pad
        // goes to the screen's edge.
        QTest::newRow("800x600: no room beside or below")
            << QRect(0, 0, 800, 600) << QRect(221, 225, 358, 150) << 52 << QSize(264, 346) << Edge;
    }
    void placementBesideTheProgram()
    {
        QFETCH(QRect, Available);
        QFETCH(QRect, Program);
        QFETCH(int, Growth);
        QFETCH(QSize, Pad);
        QFETCH(int, Side);
        const TPlacement Placement = PlaceBeside(Available, Program, Growth, Pad);
        const QRect Placed(Placement.TopLeft, Pad);
        QCOMPARE(int(Placement.Side), Side);
        // Every placement, whatever its side, must lie wholly within the available area; the
        // message gives the top left when it does not.
        QVERIFY2(Available.contains(Placed),
                 qPrintable(QString("%1,%2").arg(Placed.x()).arg(Placed.y())));
        // Grown extends the program's rectangle down by Growth, which is the room the side checks
        // keep clear.
        const QRect Grown = Program.adjusted(0, 0, 0, Growth);
        if (Placement.Side == TPlacementSide::Right) {
            QVERIFY(Placed.left() > Program.right());
            QVERIFY(Placed.top() <= Program.top());
        }
        if (Placement.Side == TPlacementSide::Below) {
            QVERIFY(Placed.top() > Grown.bottom());
            QVERIFY(Placed.left() <= Program.left());
        }
        // At the screen's edge only containment is required, since the pad may then overlap the
        // program.
        if (Placement.Side != TPlacementSide::ScreenEdge)
            QVERIFY(!Placed.intersects(Grown));
    }
};

QTEST_MAIN(TestVpadWindow)
#include "test_vpad_window.moc"
