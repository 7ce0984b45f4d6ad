/*
 * Tests the bus's parts in isolation: TParallelPorts register values, TProtocolChecker judging
 * streams of TAccess records against the adapter's read pattern, the script, command and port
 * parsers, TIntervalStats quantiles, and TButtonSource. OneRead builds the 37-access read the
 * checker expects, ReadShaped builds reads with one deviation from the wiring, and Feed hands each
 * access to Record in order. Checker tests call Finish before Report wherever a read could still
 * be in progress at the end. Button bits follow the pad's report order: B is bit 0 and A is bit 8.
 */
#include "IntervalStats.h"
#include "PadButtons.h"
#include "ParallelPorts.h"
#include "ProtocolChecker.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace vpad;

namespace
{

// The 37 accesses of one well-formed read at Base, the status reads showing Held pressed.
std::vector<TAccess> OneRead(std::uint16_t Base, std::uint16_t Held, TClock::time_point When)
{
    // TAccess fields here are write flag, port, value, width in bytes and time. A read opens with
    // the latch write of 2.
    std::vector<TAccess> Read{{true, Base, 2, 1, When}};
    // Each button adds clock high, status sample and clock low: with 12 buttons, that is 1 + 3 ×
    // 12 = 37 accesses.
    for (int Index = 0; Index < PadButtonCount; ++Index) {
        // The line is low while held, so a held button clears bit 6 (0x3F) and a released one
        // leaves it set (0x7F).
        const std::uint32_t Status = (Held >> Index) & 1 ? 0x3F : 0x7F;
        Read.push_back({true, Base, 1, 1, When});
        Read.push_back({false, static_cast<std::uint16_t>(Base + 1), Status, 1, When});
        Read.push_back({true, Base, 0, 1, When});
    }
    return Read;
}

// How a reader drives the port, as the adapter is wired: latch on data bit 1, clock on bit 0,
// the line on status bit 6 of base + 1. The tests below get one thing wrong at a time.
struct TReaderShape {
    std::uint32_t Latch = 0x02;
    std::uint32_t ClockHigh = 0x01;
    int Pulses = 12;
    int StatusOffset = 1;
    // When true, the status is read after the clock has gone low instead of between high and low.
    bool SampleAfterClockLow = false;
};

std::vector<TAccess> ReadShaped(std::uint16_t Base, const TReaderShape& Shape)
{
    // The status register is taken as base + StatusOffset, so offsets 0 and 2 hit the data and
    // control registers.
    const std::uint16_t Status = static_cast<std::uint16_t>(Base + Shape.StatusOffset);
    std::vector<TAccess> Read{{true, Base, Shape.Latch, 1, {}}};
    for (int Pulse = 0; Pulse < Shape.Pulses; ++Pulse) {
        Read.push_back({true, Base, Shape.ClockHigh, 1, {}});
        if (Shape.SampleAfterClockLow) {
            Read.push_back({true, Base, 0, 1, {}});
            // Every sample reads 0x7F, nothing held, so only the shape of the read is judged.
            Read.push_back({false, Status, 0x7F, 1, {}});
        } else {
            Read.push_back({false, Status, 0x7F, 1, {}});
            Read.push_back({true, Base, 0, 1, {}});
        }
    }
    return Read;
}

void Feed(TProtocolChecker& Checker, const std::vector<TAccess>& Accesses)
{
    for (const TAccess& Access : Accesses)
        Checker.Record(Access);
}

} // namespace

// Needed so TReaderShape can be a data column.
Q_DECLARE_METATYPE(TReaderShape)

// The bus's parts on their own: the ports' registers, the protocol checker, the buttons' scripts
// and commands, and the interval figures.
class TestVpadBusLogic : public QObject
{
    Q_OBJECT

private slots:
    void statusBytesOfThePorts_data()
    {
        QTest::addColumn<int>("padBase");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("status");
        QTest::newRow("pad port, B released") << 0x378 << 0 << 0x379 << 0x7F;
        QTest::newRow("pad port, B held") << 0x378 << 1 << 0x379 << 0x3F;
        // Only the pad's own port reflects the buttons; the other port's status stays idle at
        // 0x7F.
        QTest::newRow("other port, B held on 378") << 0x378 << 1 << 0x279 << 0x7F;
        QTest::newRow("pad on 3BC, B held") << 0x3BC << 1 << 0x3BD << 0x3F;
    }
    void statusBytesOfThePorts()
    {
        QFETCH(int, padBase);
        QFETCH(int, held);
        QFETCH(int, port);
        TParallelPorts Ports(static_cast<std::uint16_t>(padBase));
        Ports.SetButtons(static_cast<std::uint16_t>(held));
        // The data register sits one below the status port, so port - 1 is the base being latched.
        Ports.Write(static_cast<std::uint16_t>(port - 1), 0x02); // latch high: B is shown
        QTEST(int(Ports.Read(static_cast<std::uint16_t>(port))), "status");
    }

    void dataAndControlRegistersReadBack()
    {
        TParallelPorts Ports;
        Ports.Write(0x278, 0x5A);
        QCOMPARE(Ports.Read(0x278), std::uint8_t{0x5A});
        // 0xCC is the control register's value after reset.
        QCOMPARE(Ports.Read(0x27A), std::uint8_t{0xCC}); // firmware's control value
        Ports.Write(0x27A, 0x24);                        // reverse mode: pins float
        // 0x24 reads back as 0xE4: the two unused top bits read as ones.
        QCOMPARE(Ports.Read(0x27A), std::uint8_t{0xE4});
        // With bit 5 set the data pins float, so the data register reads 0xFF rather than 0x5A.
        QCOMPARE(Ports.Read(0x278), std::uint8_t{0xFF});
        // 0x37B lies past the three registers of 0x378, and 0x379 is a status register, not a
        // base.
        QVERIFY(!Ports.Emulates(0x37B));
        QVERIFY(!Ports.IsBase(0x379));
    }

    void checkerCountsWellFormedReads()
    {
        TProtocolChecker Checker;
        const TClock::time_point Start{};
        using std::chrono::milliseconds;
        // Starts at 0, 50, 100, 150, 250 ms: intervals 50, 50, 50, 100.
        for (const int At : {0, 50, 100, 150, 250})
            Feed(Checker, OneRead(At == 250 ? 0x278 : 0x378, At == 250 ? 0x101 : 0,
                                  Start + milliseconds(At)));
        Checker.Finish();
        const TProtocolReport Report = Checker.Report();
        QCOMPARE(Report.WellFormed, 5);
        QCOMPARE(Report.Malformed, 0);
        QCOMPARE(Report.Outside, 0);
        QCOMPARE(Report.ReadsPerPort.at(0x378), 4);
        QCOMPARE(Report.ReadsPerPort.at(0x278), 1);
        QCOMPARE(DescribeAccess(*Report.First), std::string("write 0x02 to 0x378"));
        // Of the four intervals 50, 50, 50 and 100, the median is 50 and the 90th percentile is
        // 100.
        QCOMPARE(*Report.IntervalMedianMs, 50.0);
        QCOMPARE(*Report.IntervalP90Ms, 100.0);
        QCOMPARE(*Report.LastReadHeld, std::uint16_t{0x101});
        // 0x101 sets bits 0 and 8, which are B and A.
        QCOMPARE(DescribeButtons(*Report.LastReadHeld), std::string("B A"));
    }

    void checkerDescribesMalformedReads_data()
    {
        QTest::addColumn<int>("at"); // index of the access to replace, or 37: cut
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("malformed");
        QTest::addColumn<int>("outside"); // accesses after the break that fit no read
        // Replacing the clock-high write at index 1 breaks the read at access 2. The 35 accesses
        // after it (indices 2 to 36) fit no read and count as outside; the breaking access itself
        // does not.
        QTest::newRow("clock value") << 1 << true << 0x378 << 3 << 1
                                     << "read on 0x378, access 2 of 37: write 0x03 to 0x378 "
                                        "where write 0x01 to 0x378 was due"
                                     << 1 << 35;
        // The 34 accesses after index 2 count as outside.
        QTest::newRow("status of another port")
            << 2 << false << 0x279 << 0x7F << 1
            << "read on 0x378, access 3 of 37: read 0x7f from 0x279 where a read from 0x379 "
               "was due"
            << 1 << 34;
        QTest::newRow("word write") << 4 << true << 0x378 << 1 << 2
                                    << "read on 0x378, access 5 of 37: word write 0x0001 to "
                                       "0x378 where write 0x01 to 0x378 was due"
                                    << 1 << 32;
        // A latch at index 7 breaks the first read and starts a second one. That read breaks again
        // at index 8, which gives two malformed reads, and indices 9 to 36 are the 28 outside.
        QTest::newRow("new latch mid-read") << 7 << true << 0x378 << 2 << 1
                                            << "read on 0x378, access 8 of 37: write 0x02 to "
                                               "0x378 where write 0x01 to 0x378 was due"
                                            << 2 << 28;
        // Only Finish can tell that the 36-access read is incomplete; nothing follows it, so there
        // are no outside accesses.
        QTest::newRow("cut short") << 37 << true << 0 << 0 << 1
                                   << "read on 0x378 cut short after 36 of 37 accesses" << 1 << 0;
    }
    void checkerDescribesMalformedReads()
    {
        QFETCH(int, at);
        QFETCH(bool, write);
        QFETCH(int, port);
        QFETCH(int, value);
        QFETCH(int, width);
        std::vector<TAccess> Read = OneRead(0x378, 0, {});
        if (at == 37)
            Read.pop_back();
        else
            Read[at] = {write,
                        static_cast<std::uint16_t>(port),
                        static_cast<std::uint32_t>(value),
                        width,
                        {}};
        TProtocolChecker Checker;
        Feed(Checker, Read);
        Checker.Finish();
        const TProtocolReport Report = Checker.Report();
        QCOMPARE(Report.WellFormed, 0);
        QTEST(int(Report.Malformed), "malformed");
        QTEST(QString::fromStdString(Report.MalformedFirst.at(0)), "description");
        QTEST(int(Report.Outside), "outside");
    }

    void readersAgainstTheWiringAreJudged_data()
    {
        QTest::addColumn<TReaderShape>("shape");
        QTest::addColumn<int>("wellFormed");
        QTest::addColumn<int>("malformed");
        // Three reads are fed; each deviation makes every one of them malformed, once each.
        QTest::newRow("as wired") << TReaderShape{} << 3 << 0;
        QTest::newRow("latch written as 0x03") << TReaderShape{.Latch = 0x03} << 0 << 3;
        QTest::newRow("latch written as 0x06") << TReaderShape{.Latch = 0x06} << 0 << 3;
        QTest::newRow("clock on bit 2") << TReaderShape{.ClockHigh = 0x04} << 0 << 3;
        QTest::newRow("a clock pulse missing") << TReaderShape{.Pulses = 11} << 0 << 3;
        QTest::newRow("status read at base + 2") << TReaderShape{.StatusOffset = 2} << 0 << 3;
        QTest::newRow("status read at the base") << TReaderShape{.StatusOffset = 0} << 0 << 3;
        QTest::newRow("sampled with the clock low")
            << TReaderShape{.SampleAfterClockLow = true} << 0 << 3;
    }
    void readersAgainstTheWiringAreJudged()
    {
        QFETCH(TReaderShape, shape);
        TProtocolChecker Checker;
        for (int Read = 0; Read < 3; ++Read)
            Feed(Checker, ReadShaped(0x278, shape));
        Checker.Finish();
        const TProtocolReport Report = Checker.Report();
        QTEST(int(Report.WellFormed), "wellFormed");
        QTEST(int(Report.Malformed), "malformed");
    }

    void checkerSamplesTheLineOnStatusBitSix_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("held");
        QTest::newRow("0xFF") << 0xFF << false;
        QTest::newRow("0x7F") << 0x7F << false;
        QTest::newRow("0x40 only bit 6") << 0x40 << false;
        // Only bit 6 decides: 0xBF clears it alone and counts as held, while 0x40 sets it alone
        // and counts as released.
        QTest::newRow("0xBF all but bit 6") << 0xBF << true;
        QTest::newRow("0x3F") << 0x3F << true;
        QTest::newRow("0x00") << 0x00 << true;
    }
    void checkerSamplesTheLineOnStatusBitSix()
    {
        QFETCH(int, status);
        std::vector<TAccess> Read = OneRead(0x378, 0, {});
        // Index 2 is the first status sample, which belongs to B.
        Read[2].Value = static_cast<std::uint32_t>(status); // the sample of B
        TProtocolChecker Checker;
        Feed(Checker, Read);
        // No Finish is needed, because the 37th access completes the read.
        QCOMPARE(Checker.Report().WellFormed, 1);
        QTEST(*Checker.Report().LastReadHeld == 1, "held");
    }

    void checkerCountsAccessesOutsideReads()
    {
        TProtocolChecker Checker;
        Checker.Record({true, 0x378, 0, 1, {}}); // clock low with no read under way
        Checker.Record({false, 0x379, 0x7F, 1, {}});
        // A value of 2 counts as a latch only when written to a base, so this write is outside.
        Checker.Record({true, 0x37A, 2, 1, {}}); // the latch value, but to the control port
        Feed(Checker, OneRead(0x3BC, 0, {}));
        const TProtocolReport Report = Checker.Report();
        QCOMPARE(Report.Outside, 3);
        QCOMPARE(Report.WellFormed, 1);
        QCOMPARE(Report.OutsideFirst.at(2), std::string("write 0x02 to 0x37a"));
        // First is the very first access recorded, even when it falls outside any read.
        QCOMPARE(DescribeAccess(*Report.First), std::string("write 0x00 to 0x378"));
    }

    void parsesScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("parsed"); // "ms+button ..." or "error: ..."
        // Scripts are comma-separated ms:+button or ms:-button entries; A is button 8 and Start is
        // button 3.
        QTest::newRow("press and release") << "200:+A,400:-A"
                                           << "200+8 400-8";
        // Entries are trimmed, matched in any case, and sorted by time.
        QTest::newRow("sorted, spaces, any case") << " 300:-start , 0:+Start"
                                                  << "0+3 300-3";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no sign") << "200:A"
                                 << "error";
        QTest::newRow("negative time") << "-5:+A"
                                       << "error";
        QTest::newRow("unknown button") << "10:+Z"
                                        << "error";
        QTest::newRow("no time") << "+A"
                                 << "error";
        // 86400000 ms, one day, is the inclusive upper limit; one more is refused.
        QTest::newRow("a day") << "86400000:+A"
                               << "86400000+8";
        QTest::newRow("past a day") << "86400001:+A"
                                    << "error";
        QTest::newRow("the largest time there is") << "9223372036854775807:+A"
                                                   << "error";
    }
    void parsesScripts()
    {
        QFETCH(QString, script);
        std::string Error;
        const auto Events = ParseScript(script.toStdString(), Error);
        // Stays "error" unless parsing succeeds; a failure must also fill Error.
        QString Parsed = "error";
        if (Events) {
            QStringList Items;
            for (const TButtonEvent& Event : *Events)
                Items << QString("%1%2%3")
                             .arg(Event.At.count())
                             .arg(Event.Press ? '+' : '-')
                             .arg(Event.Button);
            Parsed = Items.join(' ');
        } else {
            QVERIFY(!Error.empty());
        }
        QTEST(Parsed, "parsed");
    }

    void parsesCommands_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("button"); // -2: refused
        QTest::addColumn<bool>("press");
        QTest::newRow("press") << "press A" << int(pbA) << true;
        QTest::newRow("release, spaces") << "  release   select \r" << int(pbSelect) << false;
        // "all" maps to AllButtons.
        QTest::newRow("release all") << "release all" << AllButtons << false;
        QTest::newRow("unknown verb") << "push A" << -2 << false;
        QTest::newRow("unknown button") << "press Q" << -2 << false;
        QTest::newRow("no button") << "press" << -2 << false;
    }
    void parsesCommands()
    {
        QFETCH(QString, line);
        QFETCH(int, button);
        QFETCH(bool, press);
        const auto Command = ParseCommand(line.toStdString());
        if (button == -2) {
            QVERIFY(!Command);
            return;
        }
        QVERIFY(Command);
        QCOMPARE(*Command, (TButtonCommand{button, press}));
    }

    void portsAreNamedExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // 0: refused
        QTest::newRow("378") << "378" << 0x378;
        QTest::newRow("0x278") << "0x278" << 0x278;
        QTest::newRow("0X3bc") << "0X3bc" << 0x3BC;
        QTest::newRow("3BC") << "3BC" << 0x3BC;
        QTest::newRow("10378") << "10378" << 0;
        QTest::newRow("0x10378") << "0x10378" << 0;
        // A leading zero is refused, even though its value would be 0x378.
        QTest::newRow("0378") << "0378" << 0;
        // 0x379 is the status register of 0x378, not a base.
        QTest::newRow("379") << "379" << 0;
        QTest::newRow("trailing space") << "378 " << 0;
        QTest::newRow("0x alone") << "0x" << 0;
        QTest::newRow("empty") << "" << 0;
        // A card's port: anywhere its three registers are clear of the standard ports'.
        QTest::newRow("D010") << "D010" << 0xD010;
        QTest::newRow("0xe000") << "0xe000" << 0xE000;
        // FFFD is the highest base whose control register, base + 2, still fits in 16 bits.
        QTest::newRow("the last with a control register") << "FFFD" << 0xFFFD;
        QTest::newRow("control register beyond the last port") << "FFFE" << 0;
        // 0x37A would overlap 0x378's control register, and 0x376's own control register would be
        // 0x378.
        QTest::newRow("on 0x378's control register") << "37A" << 0;
        QTest::newRow("its control register on 0x378") << "376" << 0;
        QTest::newRow("0D010") << "0D010" << 0;
        QTest::newRow("not hexadecimal") << "D01G" << 0;
        QTest::newRow("negative") << "-D010" << 0;
    }
    void portsAreNamedExactly()
    {
        QFETCH(QString, text);
        QTEST(int(ParsePort(text.toStdString()).value_or(0)), "port");
    }

    void intervalQuantilesStayCloseOverLongRuns()
    {
        // 0.1 ms to 1000 ms in equal steps: the true median is 500.05 ms, p90 900.01 ms.
        TIntervalStats Stats;
        // The values run 0.1, 0.2, up to 1000.0 ms.
        for (int Step = 1; Step <= 10000; ++Step)
            Stats.Add(Step * 0.1);
        QCOMPARE(Stats.Count(), 10000);
        // The tolerance is 0.8% of the expected value: 4 ms for the median and 7.2 ms for p90.
        QVERIFY(std::abs(*Stats.Quantile(0.5) - 500.0) < 500.0 * 0.008);
        QVERIFY(std::abs(*Stats.Quantile(0.9) - 900.0) < 900.0 * 0.008);
        // An empty set gives no quantile.
        QVERIFY(!TIntervalStats().Quantile(0.5));
    }

    void scriptPlaysAgainstTime()
    {
        TButtonSource Buttons;
        std::string Error;
        const TClock::time_point Start{};
        using std::chrono::milliseconds;
        Buttons.SetScript(*ParseScript("0:+B,100:+A,200:-B", Error), Start);
        // B is pressed at 0 ms, so bit 0 is set.
        QCOMPARE(Buttons.Sample(Start), std::uint16_t{0x001});
        // A has joined by 150 ms: 0x001 | 0x100 = 0x101.
        QCOMPARE(Buttons.Sample(Start + milliseconds(150)), std::uint16_t{0x101});
        Buttons.Apply({pbX, true});
        // The script releases B at 200 ms, while the command's X stays held alongside A, which
        // gives 0x300.
        QCOMPARE(Buttons.Sample(Start + milliseconds(250)), std::uint16_t{0x300});
        Buttons.Apply({AllButtons, false});
        // Releasing all clears both the script's buttons and the command's.
        QCOMPARE(Buttons.Held(), std::uint16_t{0});
    }
};

QTEST_APPLESS_MAIN(TestVpadBusLogic)
#include "test_vpad_bus_logic.moc"
