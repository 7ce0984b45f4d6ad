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

constexpr int Patience = 5000; // ms: the longest any condition may take to come true

// The settings row, where the layout places it in the client area.
constexpr QRect PortList = InClient("CBPort");
constexpr QRect FrequencyField = InClient("EDFreq");
constexpr QRect ApplyButton = InClient("BtnOK");
constexpr QRect CollapseButton = InClient("BtnSobe");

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
                                 4 * Patience);
        const long long End = Run.FreshWellFormedReads();
        const double Rate = 1000.0 * static_cast<double>(End - Start) / Clock.elapsed();
        const QJsonObject Report = Run.Report();
        qInfo("at 99 Hz: %.1f reads/s, interval median %.1f ms, p90 %.1f ms over the run", Rate,
              Report["intervalMedianMs"].toDouble(), Report["intervalP90Ms"].toDouble());
        QVERIFY2(Report["intervalMedianMs"].toDouble() >= 8,
                 qPrintable(QString::number(Report["intervalMedianMs"].toDouble())));
        QVERIFY2(Rate >= 70 && Rate <= 120, qPrintable(QString::number(Rate) + " reads/s"));
        QCOMPARE(Report["malformed"].toInteger(), 0);
    }

    // Applied with Apply, each rate polls every 1000 / rate ms, to the millisecond, as the
    // virtual pad times the reads.
    void pollIntervalsAreExact_data()
    {
        QTest::addColumn<int>("Rate");
        for (const int Rate : {1, 3, 7, 12, 22, 45, 70, 99})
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
        QVERIFY(Run.Click(ApplyButton));
        const long long Applied = Run.FreshWellFormedReads();

        // The first interval after Apply spans the change; the ones after it are the new rate's.
        QTRY_VERIFY_WITH_TIMEOUT(Run.WellFormedReads() >= Applied + Intervals + 2,
                                 Patience + static_cast<int>(Period) * (Intervals + 3));
        const QJsonArray Last = Run.Report()["lastIntervalsMs"].toArray();
        QVERIFY(Last.size() >= Intervals);
        std::vector<double> Measured;
        for (qsizetype I = Last.size() - Intervals; I < Last.size(); ++I)
            Measured.push_back(Last[I].toDouble());
        std::vector<double> Sorted = Measured;
        std::nth_element(Sorted.begin(), Sorted.begin() + Intervals / 2, Sorted.end());
        const double Median = Sorted[Intervals / 2];
        QString Seen;
        for (const double Value : Measured)
            Seen += QString::number(Value, 'f', 2) + " ";
        qInfo("%d Hz: median %.2f ms of %s", Rate, Median, qPrintable(Seen));
        QVERIFY2(std::abs(Median - Period) <= 0.5,
                 qPrintable(QString("%1 ms, not %2: %3").arg(Median).arg(Period).arg(Seen)));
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
        if (Screen.NativeWayland())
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
