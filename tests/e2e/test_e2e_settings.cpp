#include "PadloomRun.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

// The settings area of the real program, driven with the keyboard and the mouse, and its
// effect on the pad protocol.

namespace
{

// ms: the longest any condition may take to come true. Under a compositing window manager on a
// loaded machine a box was seen undrawn for longer than 15 s.
constexpr int Patience = 30000;

// The settings row, where the layout places it in the client area.
constexpr QRect PortList = InClient("CBPort");
constexpr QRect FrequencyField = InClient("EDFreq");
constexpr QRect ApplyButton = InClient("BtnOK");
constexpr QRect CollapseButton = InClient("BtnSobe");

double MedianOf(std::vector<double> Values)
{
    std::nth_element(Values.begin(), Values.begin() + Values.size() / 2, Values.end());
    return Values[Values.size() / 2];
}

// The last Count intervals between reads the virtual pad saw, fewer while it has seen fewer.
std::vector<double> LastIntervals(const TPadloomRun& Run, int Count)
{
    const QJsonArray Last = Run.Report()["lastIntervalsMs"].toArray();
    std::vector<double> Found;
    for (qsizetype I = std::max<qsizetype>(0, Last.size() - Count); I < Last.size(); ++I)
        Found.push_back(Last[I].toDouble());
    return Found;
}

// How far the reads keep from Period, in ms an interval. A busy machine only ever delays a
// read, never brings one early, so the earliest read of the run's first third and that of its
// last third lie on the schedule, or near it: the drift between them is the period's error, as
// long as no stall longer than a period made the timer start its schedule afresh.
double PeriodError(const std::vector<double>& Intervals, double Period)
{
    std::vector<double> Behind{0}; // each read's time against the schedule from the first
    double Time = 0;
    for (std::size_t K = 0; K < Intervals.size(); ++K) {
        Time += Intervals[K];
        Behind.push_back(Time - static_cast<double>(K + 1) * Period);
    }
    const std::ptrdiff_t Third = static_cast<std::ptrdiff_t>(Behind.size() / 3);
    const auto First = std::min_element(Behind.begin(), Behind.begin() + Third);
    const auto Last = std::min_element(Behind.end() - Third, Behind.end());
    return (*Last - *First) / static_cast<double>(Last - First);
}

} // namespace

class TestE2eSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString Error;
        QVERIFY2(Screen.Start(Error), qPrintable(Error));
    }

    // The port list moves the reads, and with them the pad, to port 278 from the next poll on,
    // once Apply is clicked and not before.
    void portChoiceMovesTheReads()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({"278", false}, Error), qPrintable(Error));
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.Pad("press A"));
        QVERIFY(Run.Keys({"alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenedHeight(Closed), Patience);

        QVERIFY(Run.ChooseInList(PortList, {"Down", "Return"}));
        // Chosen but not applied: the program stays on 378, where the line reads high.
        const long long Before = Run.WellFormedReads();
        QTRY_VERIFY_WITH_TIMEOUT(Run.WellFormedReads() >= Before + 5, Patience);
        QCOMPARE(Run.ReadsOn("0x278"), 0);
        QVERIFY2(Run.Tiles().Sunken.empty(), qPrintable(Describe(Run.Tiles())));

        QVERIFY(Run.Click(ApplyButton));
        QTRY_VERIFY_WITH_TIMEOUT(Run.ReadsOn("0x278") >= 5, Patience);
        const long long LastOn378 = Run.ReadsOn("0x378");
        QTRY_VERIFY_WITH_TIMEOUT(Run.ReadsOn("0x278") >= 20, Patience);
        QCOMPARE(Run.ReadsOn("0x378"), LastOn378);
        QCOMPARE(Run.Report()["malformed"].toInteger(), 0);
        QCOMPARE(Run.Report()["outside"].toInteger(), 0);
        const TTileReading OnlyA{{"Btn_A"}, {}};
        QTRY_VERIFY2_WITH_TIMEOUT(Run.Tiles() == OnlyA, qPrintable(Describe(Run.Tiles())),
                                  Patience);
        // Apply leaves the area open.
        QCOMPARE(Run.OuterHeight(), OpenedHeight(Closed));
    }

    // A card's port, which the kernel lists beside the three (here the virtual pad plays both),
    // is the list's fourth item; chosen and applied, the reads go there and the tiles follow
    // the pad on it.
    void aCardsPortFollowsTheThree()
    {
        // What a desktop can change of choosing a port, portChoiceMovesTheReads judges there.
        if (!qEnvironmentVariableIsEmpty("PADLOOM_TEST_WM"))
            QSKIP("a card's port is judged on the bare X server; a desktop changes nothing of it");
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({"D010", false}, Error), qPrintable(Error));
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.Pad("press A"));
        QVERIFY(Run.Keys({"alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenedHeight(Closed), Patience);
        QVERIFY2(Run.Tiles().Sunken.empty(), qPrintable(Describe(Run.Tiles())));

        QVERIFY(Run.ChooseInList(PortList, {"Down", "Down", "Down", "Return"}));
        QVERIFY(Run.Click(ApplyButton));
        QTRY_VERIFY_WITH_TIMEOUT(Run.ReadsOn("0xd010") >= 5, Patience);
        const TTileReading OnlyA{{"Btn_A"}, {}};
        QTRY_VERIFY2_WITH_TIMEOUT(Run.Tiles() == OnlyA, qPrintable(Describe(Run.Tiles())),
                                  Patience);
        QCOMPARE(Run.Report()["malformed"].toInteger(), 0);
        QCOMPARE(Run.Report()["outside"].toInteger(), 0);
    }

    // As the classic drop-down list, the port list opens with its top edge on the box's
    // bottom edge, where the window system lets a program place it or places it as the
    // program first asked.
    void theListDropsBelowItsBox()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.Keys({"alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenedHeight(Closed), Patience);
        const QRect Box = PortList.translated(Run.ClientOrigin());
        QVERIFY(!Run.SteadyPicture(PortList.adjusted(0, 0, 0, PortList.height())).isNull());
        QVERIFY(Run.Click(PortList));
        // The popup beside the box, left edge on left edge: a window manager may keep popups
        // of its own.
        const auto List = [&] {
            for (const QRect& Popup : Screen.Windows().Popups())
                if (Popup.left() == Box.left() && Popup.intersects(Box.adjusted(0, -200, 0, 200)))
                    return Popup;
            return QRect();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            List().top() == Box.bottom() + 1,
            qPrintable(DescribeRect(List()) + " for a box " + DescribeRect(Box)), Patience);
        QVERIFY(Run.KeysToFocus({"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(List().isNull(), Patience);
    }

    // 99 Hz typed right after start, into the frequency field that has the focus although it
    // is out of sight, then applied by opening the area and collapsing it: a read every 10 ms.
    void rateNinetyNine()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.Keys({"9", "9"}));
        // Options in the menu bar, half way up the bar.
        QVERIFY(Run.Click(QPoint(20, (Run.WindowRect().top() - Run.ClientOrigin().y()) / 2)));
        QVERIFY(Run.Keys({"s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenedHeight(Closed), Patience);

        QVERIFY(Run.Click(CollapseButton));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), Closed, Patience);

        const long long Start = Run.FreshWellFormedReads();
        QElapsedTimer Clock;
        Clock.start();
        // The report's median spans the whole run: it comes down to 10 ms once most reads
        // have been made at the new rate.
        QTRY_VERIFY_WITH_TIMEOUT(Run.Report()["intervalMedianMs"].toDouble() <= 12 &&
                                     Run.WellFormedReads() >= Start + 200,
                                 2 * Patience);
        const long long End = Run.FreshWellFormedReads();
        const double Rate = 1000.0 * static_cast<double>(End - Start) / Clock.elapsed();
        const QJsonObject Report = Run.Report();
        qInfo("at 99 Hz: %.1f reads/s, interval median %.1f ms, p90 %.1f ms over the run", Rate,
              Report["intervalMedianMs"].toDouble(), Report["intervalP90Ms"].toDouble());
        QVERIFY2(Report["intervalMedianMs"].toDouble() >= 8,
                 qPrintable(QString::number(Report["intervalMedianMs"].toDouble())));
        // Well above the start rate's 20 reads a second, and never above 100: a loaded machine
        // delays reads, and a stall restarts the timer's schedule, so fewer than 99 may come.
        QVERIFY2(Rate >= 40 && Rate <= 120, qPrintable(QString::number(Rate) + " reads/s"));
        QCOMPARE(Report["malformed"].toInteger(), 0);
    }

    // Applied with Apply, each rate polls every 1000 / rate ms, to the millisecond, as the
    // virtual pad times the reads.
    void pollIntervalsAreExact_data()
    {
        QTest::addColumn<int>("Rate");
        // The poll timer keeps its rate whatever draws the windows: the whole table runs on the
        // bare X server. Under a window manager or compositor only the way from the typed
        // digits to the applied rate can differ: a rate typed with a leading zero, one of two
        // digits, and the fastest.
        const bool Bare = qEnvironmentVariableIsEmpty("PADLOOM_TEST_WM");
        for (const int Rate : {1, 3, 7, 12, 22, 45, 70, 99})
            if (Bare || Rate == 7 || Rate == 45 || Rate == 99)
                QTest::addRow("%d Hz", Rate) << Rate;
    }

    void pollIntervalsAreExact()
    {
        QFETCH(int, Rate);
        // Whole milliseconds: the rate's period, truncated.
        const double Period = static_cast<double>(1000 / Rate);
        const int Intervals = Rate < 5 ? 6 : 15;
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.Keys({"alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenedHeight(Closed), Patience);
        QVERIFY(Run.Click(FrequencyField));
        const QString Digits = QString("%1").arg(Rate, 2, 10, QChar('0'));
        QVERIFY(Run.Keys({"Home", Digits.left(1), Digits.right(1)}));
        QTRY_VERIFY_WITH_TIMEOUT(LastIntervals(Run, 3).size() == 3, Patience);
        const double OldPeriod = MedianOf(LastIntervals(Run, 3));
        QVERIFY(Run.Click(ApplyButton));

        // The new rate has taken once most of the last intervals are nearer it than the old
        // one: a loaded machine may deliver the click late. The intervals after that are the
        // new rate's.
        const auto Took = [&] {
            const double Now = MedianOf(LastIntervals(Run, 3));
            return std::abs(Now - Period) < std::abs(Now - OldPeriod);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            Took(), qPrintable(QString("no interval near %1 ms after Apply").arg(Period)),
            Patience + 4 * static_cast<int>(Period));
        // Half a millisecond tells 142 ms from 143 (7 Hz truncated or rounded) and a timer that
        // drifts; at the slow rates, whose periods come out whole, a little more is allowed, as
        // a loaded machine delays their few reads by tens of milliseconds. Load spoils the two
        // measures differently: the median when most reads come late, the drift when a stall
        // restarts the schedule; a wrong period moves both, in every run of reads. A run spoilt
        // by load is followed by another, up to three. How near the median comes on a quiet
        // machine is bench/run-all's poll cadence.
        const double Tolerance = std::max(0.5, Period * 0.003);
        QString Seen;
        for (int Try = 0; Try < 3; ++Try) {
            const long long Taken = Run.FreshWellFormedReads();
            QTRY_VERIFY_WITH_TIMEOUT(Run.WellFormedReads() >= Taken + Intervals,
                                     Patience + static_cast<int>(Period) * (Intervals + 2));
            const std::vector<double> Measured = LastIntervals(Run, Intervals);
            QCOMPARE(static_cast<int>(Measured.size()), Intervals);
            const double Median = MedianOf(Measured);
            const double Off = PeriodError(Measured, Period);
            Seen = QString("median %1 ms, %2 ms an interval off %3 ms:")
                       .arg(Median)
                       .arg(Off)
                       .arg(Period);
            for (const double Value : Measured)
                Seen += " " + QString::number(Value, 'f', 2);
            qInfo("%d Hz: %s", Rate, qPrintable(Seen));
            if (std::abs(Median - Period) < Tolerance || std::abs(Off) < Tolerance)
                break;
            Seen.clear();
        }
        QVERIFY2(!Seen.isEmpty(), "three runs of reads kept to no period near the rate's");
        QCOMPARE(Run.Report()["malformed"].toInteger(), 0);
    }

    // Collapsing with a digit missing from the frequency field shows the field's message and
    // leaves the area open; Escape puts the old rate back and the area then collapses.
    void unfinishedRateShowsItsMessage()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.Keys({"alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenedHeight(Closed), Patience);

        QVERIFY(Run.Click(FrequencyField));
        QVERIFY(Run.Keys({"End", "BackSpace"}));
        QVERIFY(Run.Click(CollapseButton));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OtherWindows("Padloom").size(), 1u, Patience);
        const TXDisplay::TWindow Box = Run.OtherWindows("Padloom").front().Id;
        TWindowSystem& Windows = Screen.Windows();
        QTRY_VERIFY_WITH_TIMEOUT(ShowsErrorIcon(Windows.Grab(Windows.Geometry(Box))), Patience);

        QVERIFY(Run.Keys(Box, {"Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(Run.OtherWindows("Padloom").empty(), Patience);
        QCOMPARE(Run.OuterHeight(), OpenedHeight(Closed));

        // The focus is back in the field.
        if (Screen.UnannouncedFrames())
            QSKIP("Weston's window manager takes no focus a program asks for: whether the main "
                  "window has the keyboard once the box closes is its own choice");
        if (Screen.WindowManager() == "weston")
            QSKIP("on Wayland no program may take the keyboard: once the box closes, Weston gives "
                  "it to no window until a click");
        QVERIFY(Run.Keys({"Escape"}));
        QVERIFY(Run.Click(CollapseButton));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), Closed, Patience);
        QVERIFY(Run.OtherWindows("Padloom").empty());
        const long long Start = Run.WellFormedReads();
        QTRY_VERIFY_WITH_TIMEOUT(Run.WellFormedReads() >= Start + 10, Patience);
        QVERIFY(Run.Report()["intervalMedianMs"].toDouble() >= 40);
    }

private:
    TVirtualScreen Screen;
};

QTEST_GUILESS_MAIN(TestE2eSettings)
#include "test_e2e_settings.moc"
