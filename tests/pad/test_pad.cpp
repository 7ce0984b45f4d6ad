/*
 * Checks ReadPadState against the simulated port: init resets the simulator and PortBase, and each
 * test then sets held buttons, a fixed status byte, a pad position or a refusal before reading. A
 * test compares the returned flags, the simulator's log of accesses, or the last byte written to a
 * data register. OneRead gives the expected log: a write of 2 to the data register, then, for each
 * button, a write of 1, a status read and a write of 0. The global PortBase picks the port that is
 * read, while the simulator's PadBase says where the pad answers.
 */
#include "Pad.h"
#include "Port_IO.h"
#include "SimPort.h"

#include <QTest>

#include <bitset>

// Registered so that TPadState can be a QTest data column.
Q_DECLARE_METATYPE(TPadState)

namespace
{

TSimulatedPort& Sim()
{
    return TSimulatedPort::Instance();
}

// Bit i of Held becomes Flags[i]; for example 0x0449 sets bits 0, 3, 6 and 10, which are B, Start,
// Left and L in the report order.
TPadState StateOf(std::uint16_t Held)
{
    TPadState State;
    for (int Index = 0; Index < PadButtonCount; ++Index)
        State.Flags[Index] = (Held >> Index) & 1;
    return State;
}

// The accesses of one well-formed read on the port at Base.
std::vector<TPortAccess> OneRead(std::uint16_t Base, std::uint8_t Status)
{
    std::vector<TPortAccess> Expected{{true, Base, 2}};
    for (int Index = 0; Index < PadButtonCount; ++Index) {
        Expected.push_back({true, Base, 1});
        // The status register is StatusPort(Base), the port after the data register, read once per
        // button between the writes of 1 and 0.
        Expected.push_back({false, StatusPort(Base), Status});
        Expected.push_back({true, Base, 0});
    }
    return Expected;
}

} // namespace

class TestPad : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Sim().Reset();
        // PortBase is global and outlives a test, so each test starts again from the first choice,
        // 0x378.
        PortBase = PortChoices[0];
    }

    void oneReadIsTwentyFiveWritesAndTwelveReadsInOrder()
    {
        ReadPadState();
        // With nothing held, the simulated status is 0x7F on each of the 12 reads; 1 + 12 × 2
        // gives 25 writes.
        QCOMPARE(Sim().Log, OneRead(0x378, 0x7F));
        QCOMPARE(Sim().Written[0x378], std::uint8_t{0});
    }

    void onlyTheDataBitOfTheStatusByteCounts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("pressed");
        // Only bit 0x40 decides; a button reads as pressed when that bit is clear, so 0xBF reads
        // as pressed and 0x40 alone as released.
        QTest::newRow("0xFF line high") << 0xFF << 0;
        QTest::newRow("0x7F") << 0x7F << 0;
        QTest::newRow("0x40 only the data bit") << 0x40 << 0;
        QTest::newRow("0xBF all but the data bit") << 0xBF << 1;
        QTest::newRow("0x3F") << 0x3F << 1;
        QTest::newRow("0x00 line low") << 0x00 << 1;
    }
    void onlyTheDataBitOfTheStatusByteCounts()
    {
        QFETCH(int, status);
        QFETCH(int, pressed);
        Sim().FixedStatus = static_cast<std::uint8_t>(status);
        TPadState Expected;
        Expected.Flags.fill(static_cast<std::uint8_t>(pressed));
        QCOMPARE(ReadPadState(), Expected);
    }

    void heldButtonsComeBackInReportOrder_data()
    {
        QTest::addColumn<TPadState>("expected");
        QTest::addColumn<int>("held");
        QTest::newRow("nothing held") << TPadState{} << 0;
        const char* Names[PadButtonCount] = {"B",    "Y",     "Select", "Start", "Up", "Down",
                                             "Left", "Right", "A",      "X",     "L",  "R"};
        for (int Index = 0; Index < PadButtonCount; ++Index) {
            TPadState Only;
            Only.Flags[Index] = 1;
            // Bit Index of held must come back as Flags[Index], giving one row per button in
            // report order.
            QTest::addRow("only %s", Names[Index]) << Only << (1 << Index);
        }
        QTest::newRow("everything held") << StateOf(0x0FFF) << 0x0FFF;
        QTest::newRow("alternate buttons") << StateOf(0x0AAA) << 0x0AAA;
        QTest::newRow("B, Start, Left, L") << StateOf(0x0449) << 0x0449;
    }
    void heldButtonsComeBackInReportOrder()
    {
        QFETCH(TPadState, expected);
        QFETCH(int, held);
        Sim().Pad.SetButtons(static_cast<std::uint16_t>(held));
        QCOMPARE(ReadPadState(), expected);
        // A second read sees the same: each read latches the pad afresh.
        QCOMPARE(ReadPadState(), expected);
    }

    void buttonsNamedInTheEnumMatchTheirPositions()
    {
        // The enum values are bit positions, so shifting 1 by them holds exactly those buttons.
        Sim().Pad.SetButtons(1 << pbStart | 1 << pbR);
        const TPadState State = ReadPadState();
        QCOMPARE(State[pbStart], std::uint8_t{1});
        QCOMPARE(State[pbR], std::uint8_t{1});
        QCOMPARE(State[pbSelect], std::uint8_t{0});
    }

    void aNewPortBaseIsUsedFromTheNextRead()
    {
        ReadPadState();
        Sim().Log.clear();
        PortBase = PortChoices[1];
        // Both change together: PortBase moves the reads, and PadBase moves the simulated pad so
        // that A is seen at 0x278.
        Sim().PadBase = PortChoices[1];
        Sim().Pad.SetButtons(1 << pbA);

        QCOMPARE(ReadPadState(), StateOf(1 << pbA));
        // The first access of the read is to the new base, so the change takes effect on the very
        // next read.
        QCOMPARE(Sim().Log.front(), (TPortAccess{true, 0x278, 2}));
        for (const TPortAccess& Access : Sim().Log)
            QVERIFY(Access.Port == 0x278 || Access.Port == 0x279);
        // The port used before keeps the 0 of its last read.
        QCOMPARE(Sim().Written[0x378], std::uint8_t{0});
    }

    void theStatusAddressWrapsInSixteenBits()
    {
        // The status port is 0xFFFF + 1, which wraps to 0x0000 in 16 bits.
        PortBase = 0xFFFF;
        Sim().FixedStatus = 0xFF;
        ReadPadState();
        // Entry 2 is the first status read, after the write of 2 and the first write of 1.
        QCOMPARE(Sim().Log.at(2), (TPortAccess{false, 0x0000, 0xFF}));
    }

    void aRefusedAccessRaisesAndTouchesNothing()
    {
        // With access refused the read throws before anything is logged; the second call then
        // checks the exception's text.
        Sim().AccessGranted = false;
        QVERIFY_THROWS_EXCEPTION(EPrivilegedInstruction, ReadPadState());
        QVERIFY(Sim().Log.empty());
        try {
            ReadPadState();
        } catch (const EPrivilegedInstruction& Error) {
            QCOMPARE(QByteArray(Error.what()), QByteArray("Privileged instruction"));
        }
    }
};

QTEST_APPLESS_MAIN(TestPad)
#include "test_pad.moc"
