#include "VirtualBus.h"

#include <QTest>

#include <vector>

// The virtual bus as a front end sees it: one instruction in, the bytes read out. The ports and
// bits below are the adapter's wiring as its documentation gives them: latch on data bit 1,
// clock on bit 0, the pad's line on status bit 6 (low while the button shown is held).

namespace
{

using namespace std::chrono_literals;

// A reader's whole read through the bus at When: the buttons it saw held, in report order.
std::uint16_t ReadPad(TVirtualBus& Bus, std::uint16_t Base, TClock::time_point When)
{
    std::uint16_t Held = 0;
    Bus.Out(Base, 0x02, 1, When);
    for (int Button = 0; Button < 12; ++Button) {
        Bus.Out(Base, 0x01, 1, When);
        if ((Bus.In(static_cast<std::uint16_t>(Base + 1), 1, When) & 0x40) == 0)
            Held |= static_cast<std::uint16_t>(1u << Button);
        Bus.Out(Base, 0x00, 1, When);
    }
    return Held;
}

struct TRecorder {
    std::vector<TByteAccess> Bytes;
    std::vector<TAccess> Accesses;

    explicit TRecorder(TVirtualBus& Bus)
    {
        Bus.ObserveBytes([this](const TByteAccess& Byte) { Bytes.push_back(Byte); });
        Bus.ObserveAccesses([this](const TAccess& Access) { Accesses.push_back(Access); });
    }
};

} // namespace

Q_DECLARE_METATYPE(std::vector<TByteAccess>)

class TestVpadBus : public QObject
{
    Q_OBJECT

private slots:
    void aReadSeesTheButtonsHeldAtItsTime()
    {
        TVirtualBus Bus(0x278);
        const TClock::time_point Start{};
        // A at 100 ms, Start with it from 200 ms, both released at 300 ms.
        Bus.Buttons().SetScript({{100ms, 8, true}, {200ms, 3, true}, {300ms, -1, false}}, Start);
        QCOMPARE(ReadPad(Bus, 0x278, Start + 50ms), std::uint16_t{0});
        QCOMPARE(ReadPad(Bus, 0x278, Start + 150ms), std::uint16_t{1u << 8});
        QCOMPARE(ReadPad(Bus, 0x278, Start + 250ms), std::uint16_t{(1u << 8) | (1u << 3)});
        // The other ports show nothing connected, whatever is held.
        QCOMPARE(ReadPad(Bus, 0x378, Start + 250ms), std::uint16_t{0});
        Bus.Finish();
        const TProtocolReport Report = Bus.Checker().Report();
        QCOMPARE(Report.WellFormed, 4ll);
        QCOMPARE(Report.Malformed, 0ll);
        QCOMPARE(Report.Accesses, 4ll * 37);
        QCOMPARE(Report.LastReadBase, std::optional<std::uint16_t>(0x378));
    }

    void wideAccessesMoveOneByteAPortLowestFirst_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("width");
        QTest::addColumn<uint>("value"); // written, or expected to be read
        QTest::addColumn<std::vector<TByteAccess>>("bytes");
        const TClock::time_point At{};
        // Data 0x00 and control 0x0C (| 0xC0 unused bits) after reset, status 0x7F idle; no
        // device behind 0x37B or the top of the port space: all ones.
        QTest::newRow("word write")
            << true << 0x378 << 2 << 0x0102u
            << std::vector<TByteAccess>{{true, 0x378, 0x02, At}, {true, 0x379, 0x01, At}};
        QTest::newRow("dword read") << false << 0x378 << 4 << 0xFFCC7F00u
                                    << std::vector<TByteAccess>{{false, 0x378, 0x00, At},
                                                                {false, 0x379, 0x7F, At},
                                                                {false, 0x37A, 0xCC, At},
                                                                {false, 0x37B, 0xFF, At}};
        QTest::newRow("word read across the top")
            << false << 0xFFFF << 2 << 0xFFFFu
            << std::vector<TByteAccess>{{false, 0xFFFF, 0xFF, At}, {false, 0x0000, 0xFF, At}};
        QTest::newRow("byte write keeps the low byte alone")
            << true << 0x37A << 1 << 0xABCD2Fu << std::vector<TByteAccess>{{true, 0x37A, 0x2F, At}};
    }

    void wideAccessesMoveOneByteAPortLowestFirst()
    {
        QFETCH(bool, write);
        QFETCH(int, port);
        QFETCH(int, width);
        QFETCH(uint, value);
        QFETCH(std::vector<TByteAccess>, bytes);
        TVirtualBus Bus;
        TRecorder Seen(Bus);
        const auto Port = static_cast<std::uint16_t>(port);
        if (write)
            Bus.Out(Port, value, width, {});
        else
            QCOMPARE(uint(Bus.In(Port, width, {})), value);
        QCOMPARE(Seen.Bytes, bytes);
        // The checker judges the instruction as one access of its own width.
        QCOMPARE(Seen.Accesses.size(), std::size_t{1});
        QCOMPARE(Seen.Accesses[0].Width, width);
        QCOMPARE(Bus.Checker().Report().Accesses, 1ll);
    }

    void aWideWriteReachesEveryRegister()
    {
        TVirtualBus Bus;
        // The word's high byte lands in the control register, its low byte on the data pins.
        Bus.Out(0x379, 0x0400, 2, {});
        QCOMPARE(int(Bus.In(0x37A, 1, {})), 0xC4);
        Bus.Out(0x377, 0x5500, 2, {});
        QCOMPARE(int(Bus.In(0x378, 1, {})), 0x55);
    }

    void observersSeeEveryByteWithItsTime()
    {
        TVirtualBus Bus;
        TRecorder Seen(Bus);
        const TClock::time_point Start{};
        ReadPad(Bus, 0x378, Start + 7ms);
        Bus.In(0x3BD, 2, Start + 9ms);
        QCOMPARE(Seen.Bytes.size(), std::size_t{37 + 2});
        QCOMPARE(Seen.Bytes.front(), (TByteAccess{true, 0x378, 0x02, Start + 7ms}));
        QCOMPARE(Seen.Bytes[2], (TByteAccess{false, 0x379, 0x7F, Start + 7ms}));
        QCOMPARE(Seen.Bytes.back(), (TByteAccess{false, 0x3BE, 0xCC, Start + 9ms}));
        QCOMPARE(Seen.Accesses.size(), std::size_t{37 + 1});
        QCOMPARE(Bus.Checker().Report().WellFormed, 1ll);
    }

    void aReadCutShortByTheEndIsMalformed()
    {
        TVirtualBus Bus;
        Bus.Out(0x378, 0x02, 1, {});
        Bus.Out(0x378, 0x01, 1, {});
        Bus.Finish();
        QCOMPARE(Bus.Checker().Report().Malformed, 1ll);
    }
};

QTEST_APPLESS_MAIN(TestVpadBus)
#include "test_vpad_bus.moc"
