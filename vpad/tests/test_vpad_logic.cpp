/*
 * Qt Test checks for the vpad namespace's logic: decoding port instructions, emulating
 * parallel-port registers, judging a reader's access stream against the adapter's protocol,
 * parsing scripts, commands and port names, answering the kernel's port-right calls, and writing
 * the report. The helpers at the top build access streams. OneRead makes a well-formed read and
 * ReadShaped makes one bent in a single way. Feed passes either to a TProtocolChecker in order,
 * and the tests then read the counts from Report, calling Finish first where a read may still be
 * open. Each data-driven slot is paired with a _data slot of the same name, whose columns it takes
 * through QFETCH and QTEST.
 */
#include "CodeSegment.h"
#include "CommandLines.h"
#include "DirectAccess.h"
#include "IntervalStats.h"
#include "PadButtons.h"
#include "ParallelPorts.h"
#include "PortGrant.h"
#include "PortInstruction.h"
#include "ProtocolChecker.h"

#include "DecimalCommaLocale.h"
#include "RunReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <asm/ldt.h>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace vpad;

namespace
{

// Turns a hex string such as "66ed" into its raw bytes. QByteArray::fromHex skips characters that
// are not hex digits.
std::vector<std::uint8_t> Bytes(const QByteArray& Hex)
{
    const QByteArray Raw = QByteArray::fromHex(Hex);
    return {Raw.begin(), Raw.end()};
}

// The 37 accesses of one well-formed read at Base, the status reads showing Held pressed.
std::vector<TAccess> OneRead(std::uint16_t Base, std::uint16_t Held, TClock::time_point When)
{
    // Access 0 writes the latch value 2. Each button then adds three accesses: clock high (write
    // 1), the status read at Base + 1, and clock low (write 0). That makes 1 + 12 × 3 = 37
    // accesses.
    std::vector<TAccess> Read{{true, Base, 2, 1, When}};
    for (int Index = 0; Index < PadButtonCount; ++Index) {
        // A held button shows status bit 6 clear (0x3F) and a released one shows it set (0x7F).
        // With Held 0x101, buttons 0 and 8 read 0x3F.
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
    // One pulse per button. With 11 the read stops at 34 accesses, and the next read's latch
    // arrives where a clock-high write is due.
    int Pulses = 12;
    int StatusOffset = 1;
    // When false, status is sampled between clock high and clock low, as OneRead does. When true,
    // the sample moves after the clock falls.
    bool SampleAfterClockLow = false;
};

std::vector<TAccess> ReadShaped(std::uint16_t Base, const TReaderShape& Shape)
{
    const std::uint16_t Status = static_cast<std::uint16_t>(Base + Shape.StatusOffset);
    // Times stay default because these reads are judged only for their shape, not for their
    // intervals.
    std::vector<TAccess> Read{{true, Base, Shape.Latch, 1, {}}};
    for (int Pulse = 0; Pulse < Shape.Pulses; ++Pulse) {
        Read.push_back({true, Base, Shape.ClockHigh, 1, {}});
        if (Shape.SampleAfterClockLow) {
            Read.push_back({true, Base, 0, 1, {}});
            Read.push_back({false, Status, 0x7F, 1, {}});
        } else {
            Read.push_back({false, Status, 0x7F, 1, {}});
            Read.push_back({true, Base, 0, 1, {}});
        }
    }
    return Read;
}

// Records in the given order. The checker follows the stream access by access, so reordered
// accesses would break a read.
void Feed(TProtocolChecker& Checker, const std::vector<TAccess>& Accesses)
{
    for (const TAccess& Access : Accesses)
        Checker.Record(Access);
}

// A segment set in this process's LDT by the kernel, and the descriptor the kernel then holds
// for it; nothing when the kernel refuses it.
std::optional<std::uint64_t> KernelDescriptor(const user_desc& Segment)
{
    // Function 1 of modify_ldt writes one entry. A nonzero return means the kernel refused it.
    if (syscall(SYS_modify_ldt, 1, &Segment, sizeof Segment) != 0)
        return std::nullopt;
    // Function 0 copies at most sizeof Table bytes of the LDT, 8 bytes per descriptor, and returns
    // how many it copied.
    std::uint64_t Table[8] = {};
    const long Read = syscall(SYS_modify_ldt, 0, Table, sizeof Table);
    // For entry_number 3 at least 4 × 8 = 32 bytes must come back, or the entry lies beyond what
    // the kernel returned.
    if (Read < static_cast<long>((Segment.entry_number + 1) * sizeof Table[0]))
        return std::nullopt;
    return Table[Segment.entry_number];
}

} // namespace

// These declarations let the two types be used as test-data columns through addColumn and QFETCH.
Q_DECLARE_METATYPE(TReaderShape)
Q_DECLARE_METATYPE(TCodeSize)

class TestVpadLogic : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the bytes and what the decoder must find: the direction, the operand width in
    // bytes, the immediate port (or -1 for DX), and the instruction's length. The decoder is
    // called without a code size, and the rows show 0x48 taken as REX.W there. REX.W outranks
    // 0x66, but a REX before 0x66 does not count, so that width stays 2.
    void decodesPortInstructions_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("in");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("immediate"); // -1: port from DX
        QTest::addColumn<int>("length");
        QTest::newRow("in al,dx") << QByteArray("ec") << true << 1 << -1 << 1;
        QTest::newRow("out dx,al") << QByteArray("ee") << false << 1 << -1 << 1;
        QTest::newRow("in eax,dx") << QByteArray("ed") << true << 4 << -1 << 1;
        QTest::newRow("out dx,eax") << QByteArray("ef") << false << 4 << -1 << 1;
        QTest::newRow("in ax,dx") << QByteArray("66ed") << true << 2 << -1 << 2;
        QTest::newRow("out dx,ax") << QByteArray("66ef") << false << 2 << -1 << 2;
        QTest::newRow("in al,imm") << QByteArray("e480") << true << 1 << 0x80 << 2;
        QTest::newRow("out imm,al") << QByteArray("e679") << false << 1 << 0x79 << 2;
        QTest::newRow("in ax,imm") << QByteArray("66e5ff") << true << 2 << 0xFF << 3;
        QTest::newRow("out imm,eax") << QByteArray("e701") << false << 4 << 0x01 << 2;
        QTest::newRow("rex.w beats 0x66") << QByteArray("6648ed") << true << 4 << -1 << 3;
        QTest::newRow("rex then 0x66 is dropped") << QByteArray("4866ed") << true << 2 << -1 << 3;
        QTest::newRow("segment and rep ignored") << QByteArray("2ef3ec") << true << 1 << -1 << 3;
        // Length 1 shows that only the instruction's own bytes are counted, not what follows it.
        QTest::newRow("trailing bytes ignored") << QByteArray("ee90c3") << false << 1 << -1 << 1;
    }
    void decodesPortInstructions()
    {
        QFETCH(QByteArray, code);
        const auto Code = Bytes(code);
        const auto Decoded = DecodePortInstruction(Code);
        // Checked before the dereferences below.
        QVERIFY(Decoded);
        QTEST(Decoded->In, "in");
        QTEST(Decoded->Width, "width");
        // Immediate is compared only when the port comes from the instruction. The column's -1
        // marks a DX port.
        QTEST(Decoded->ImmediatePort ? int(Decoded->Immediate) : -1, "immediate");
        QTEST(Decoded->Length, "length");
    }

    // A 16-bit segment reverses the 32-bit defaults: the plain opcode is 2 bytes wide and 0x66
    // makes it 4. In 32-bit code 0x48 is not a prefix, so "48ed" does not start with a port
    // instruction.
    void decodesBySegmentSize_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<TCodeSize>("size");
        QTest::addColumn<int>("width"); // 0: not a port instruction there
        QTest::addColumn<int>("length");
        QTest::newRow("32-bit: in eax,dx") << QByteArray("ed") << TCodeSize::Bits32 << 4 << 1;
        QTest::newRow("32-bit: in ax,dx") << QByteArray("66ed") << TCodeSize::Bits32 << 2 << 2;
        QTest::newRow("32-bit: 0x48 is no prefix")
            << QByteArray("48ed") << TCodeSize::Bits32 << 0 << 0;
        QTest::newRow("16-bit: in ax,dx") << QByteArray("ed") << TCodeSize::Bits16 << 2 << 1;
        QTest::newRow("16-bit: in eax,dx") << QByteArray("66ed") << TCodeSize::Bits16 << 4 << 2;
        QTest::newRow("16-bit: out imm,al") << QByteArray("e679") << TCodeSize::Bits16 << 1 << 2;
    }
    void decodesBySegmentSize()
    {
        QFETCH(QByteArray, code);
        QFETCH(TCodeSize, size);
        const auto Decoded = DecodePortInstruction(Bytes(code), size);
        // A refused decode gives 0 for both columns, which matches the rows that expect no
        // instruction.
        QTEST(Decoded ? Decoded->Width : 0, "width");
        QTEST(Decoded ? Decoded->Length : 0, "length");
    }

    // NextInstruction adds the length and wraps at the segment's width. 0xFFFFFFFF + 2 is
    // 0x1'00000001 in 64-bit code but 0x1 in 32-bit code, and 0xFFFF + 2 is 0x1 in 16-bit code.
    void theNextInstructionWrapsInItsSegment_data()
    {
        QTest::addColumn<TCodeSize>("size");
        QTest::addColumn<qulonglong>("ip");
        QTest::addColumn<qulonglong>("next");
        QTest::newRow("64-bit") << TCodeSize::Bits64 << 0xFFFF'FFFFull << 0x1'0000'0001ull;
        QTest::newRow("32-bit") << TCodeSize::Bits32 << 0xFFFF'FFFFull << 0x1ull;
        QTest::newRow("16-bit") << TCodeSize::Bits16 << 0xFFFFull << 0x1ull;
    }
    void theNextInstructionWrapsInItsSegment()
    {
        QFETCH(TCodeSize, size);
        QFETCH(qulonglong, ip);
        QTEST(qulonglong(NextInstruction(ip, 2, size)), "next");
    }

    // Each row sets a real LDT entry. LocalCodeSegment must read the base and code size back from
    // the kernel's 8-byte descriptor, or find nothing for a data segment, whose base column is not
    // used.
    void codeSegmentsFromTheKernelsDescriptors_data()
    {
        QTest::addColumn<int>("contents"); // MODIFY_LDT_CONTENTS_*
        QTest::addColumn<bool>("bits32");
        QTest::addColumn<bool>("code");
        QTest::addColumn<qulonglong>("base");
        QTest::addColumn<TCodeSize>("size");
        QTest::newRow("32-bit code")
            << MODIFY_LDT_CONTENTS_CODE << true << true << 0x8765'4321ull << TCodeSize::Bits32;
        QTest::newRow("16-bit code")
            << MODIFY_LDT_CONTENTS_CODE << false << true << 0x0001'2000ull << TCodeSize::Bits16;
        QTest::newRow("data is no code")
            << MODIFY_LDT_CONTENTS_DATA << true << false << 0ull << TCodeSize::Bits32;
    }
    void codeSegmentsFromTheKernelsDescriptors()
    {
        QFETCH(int, contents);
        QFETCH(bool, bits32);
        QFETCH(bool, code);
        QFETCH(qulonglong, base);
        QFETCH(TCodeSize, size);
        // Entry 3 is the fourth slot, which lies within the 8 descriptors KernelDescriptor reads
        // back.
        user_desc Segment{};
        Segment.entry_number = 3;
        Segment.base_addr = 0x8765'4321;
        if (!bits32)
            Segment.base_addr = 0x0001'2000;
        // A limit of 0xFFFFF counted in 4 KiB pages spans the whole 4 GiB range.
        Segment.limit = 0xFFFFF;
        Segment.seg_32bit = bits32;
        Segment.contents = static_cast<unsigned>(contents);
        Segment.limit_in_pages = 1;
        Segment.useable = 1;
        const std::optional<std::uint64_t> Descriptor = KernelDescriptor(Segment);
        // The descriptor can only come from the running kernel, so a kernel that refuses the entry
        // skips the test instead of failing it.
        if (!Descriptor)
            QSKIP("the kernel refuses this LDT segment here");
        const std::optional<TCodeSegment> Found = LocalCodeSegment(*Descriptor);
        // A data segment must give no code segment, and its base and size are then not compared.
        QCOMPARE(Found.has_value(), code);
        if (!code)
            return;
        QCOMPARE(qulonglong(Found->Base), base);
        QCOMPARE(Found->Size, size);
    }

    // String port instructions, other opcodes, a lock prefix, a missing immediate, bare prefixes
    // and empty input are all refused. The last row is 16 bytes, one more than the 15 an x86
    // instruction may have, so it is refused although it ends in a port instruction.
    void refusesEverythingElse_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("insb") << QByteArray("6c");
        QTest::newRow("outsb") << QByteArray("6e");
        QTest::newRow("call rel32") << QByteArray("e800000000");
        QTest::newRow("lock in") << QByteArray("f0ec");
        QTest::newRow("imm8 missing") << QByteArray("e4");
        QTest::newRow("prefixes only") << QByteArray("6666");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("longer than 15 bytes") << QByteArray("2e2e2e2e2e2e2e2e2e2e2e2e2e2e66ec");
    }
    void refusesEverythingElse()
    {
        QFETCH(QByteArray, code);
        QVERIFY(!DecodePortInstruction(Bytes(code)));
    }

    // PortOf takes only the low 16 bits of the whole DX register, and an immediate port ignores
    // the register. MergeInput keeps the upper bits for a 1- or 2-byte read, but a 4-byte read
    // clears the upper 32 bits as x86 does, so 0xCAFEBABE replaces the whole value. OutputOf takes
    // the low 1 or 2 bytes.
    void portAndRegisterValues()
    {
        const auto FromDx = *DecodePortInstruction(Bytes("ec"));
        QCOMPARE(PortOf(FromDx, 0xFFFF'0000'1234'0379), std::uint16_t{0x0379});
        const auto FromImmediate = *DecodePortInstruction(Bytes("e480"));
        QCOMPARE(PortOf(FromImmediate, 0x0379), std::uint16_t{0x80});

        QCOMPARE(MergeInput(0x1122'3344'5566'7788, 0x7F, 1), 0x1122'3344'5566'777Full);
        QCOMPARE(MergeInput(0x1122'3344'5566'7788, 0xBEEF, 2), 0x1122'3344'5566'BEEFull);
        QCOMPARE(MergeInput(0x1122'3344'5566'7788, 0xCAFEBABE, 4), 0xCAFEBABEull);
        QCOMPARE(OutputOf(0x1122'3344'5566'7702, 1), 0x02u);
        QCOMPARE(OutputOf(0x1122'3344'5566'7702, 2), 0x7702u);
    }

    // Only the pad's own status port shows held buttons. The same held B on 0x378 leaves 0x279 at
    // the idle 0x7F, and a pad on 0x3BC shows it at 0x3BD.
    void statusBytesOfThePorts_data()
    {
        QTest::addColumn<int>("padBase");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("status");
        QTest::newRow("pad port, B released") << 0x378 << 0 << 0x379 << 0x7F;
        QTest::newRow("pad port, B held") << 0x378 << 1 << 0x379 << 0x3F;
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
        // port - 1 is the data register belonging to the status port under test.
        Ports.Write(static_cast<std::uint16_t>(port - 1), 0x02); // latch high: B is shown
        QTEST(int(Ports.Read(static_cast<std::uint16_t>(port))), "status");
    }

    // TParallelPorts built without a base still emulates 0x278's registers. The control register
    // reads back with its two top bits set: 0xCC at first, and 0xE4 after 0x24 is written. Once
    // reverse mode is on, the data register reads 0xFF instead of the 0x5A written. Only base to
    // base + 2 are emulated, so 0x37B is not, and a status port is no base.
    void dataAndControlRegistersReadBack()
    {
        TParallelPorts Ports;
        Ports.Write(0x278, 0x5A);
        QCOMPARE(Ports.Read(0x278), std::uint8_t{0x5A});
        QCOMPARE(Ports.Read(0x27A), std::uint8_t{0xCC}); // firmware's control value
        Ports.Write(0x27A, 0x24);                        // reverse mode: pins float
        QCOMPARE(Ports.Read(0x27A), std::uint8_t{0xE4});
        QCOMPARE(Ports.Read(0x278), std::uint8_t{0xFF});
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
        // Closes a read still under way before the report is taken.
        Checker.Finish();
        const TProtocolReport Report = Checker.Report();
        QCOMPARE(Report.WellFormed, 5);
        QCOMPARE(Report.Malformed, 0);
        QCOMPARE(Report.Outside, 0);
        QCOMPARE(Report.ReadsPerPort.at(0x378), 4);
        QCOMPARE(Report.ReadsPerPort.at(0x278), 1);
        QCOMPARE(DescribeAccess(*Report.First), std::string("write 0x02 to 0x378"));
        // The four intervals 50, 50, 50, 100 have median 50 and p90 100. LastReadHeld comes from
        // the last read, the one on 0x278.
        QCOMPARE(*Report.IntervalMedianMs, 50.0);
        QCOMPARE(*Report.IntervalP90Ms, 100.0);
        QCOMPARE(*Report.LastReadHeld, std::uint16_t{0x101});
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
        // Descriptions count accesses from 1, so replacing index 1 reports access 2. The remaining
        // accesses 2..36 fit no read, which gives 35 outside. A latch write at index 7 starts a
        // second read that breaks on its very next access, so it adds a second malformed read and
        // leaves 9..36, 28 accesses, outside.
        QTest::newRow("clock value") << 1 << true << 0x378 << 3 << 1
                                     << "read on 0x378, access 2 of 37: write 0x03 to 0x378 "
                                        "where write 0x01 to 0x378 was due"
                                     << 1 << 35;
        QTest::newRow("status of another port")
            << 2 << false << 0x279 << 0x7F << 1
            << "read on 0x378, access 3 of 37: read 0x7f from 0x279 where a read from 0x379 "
               "was due"
            << 1 << 34;
        QTest::newRow("word write") << 4 << true << 0x378 << 1 << 2
                                    << "read on 0x378, access 5 of 37: word write 0x0001 to "
                                       "0x378 where write 0x01 to 0x378 was due"
                                    << 1 << 32;
        QTest::newRow("new latch mid-read") << 7 << true << 0x378 << 2 << 1
                                            << "read on 0x378, access 8 of 37: write 0x02 to "
                                               "0x378 where write 0x01 to 0x378 was due"
                                            << 2 << 28;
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
        // 37 is one past the last index, so that row removes the final clock-low instead of
        // replacing an access.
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

    // Three reads of one shape each. A reader that matches the wiring gives 3 well-formed reads,
    // and each single deviation in these rows makes all 3 malformed.
    void readersAgainstTheWiringAreJudged_data()
    {
        QTest::addColumn<TReaderShape>("shape");
        QTest::addColumn<int>("wellFormed");
        QTest::addColumn<int>("malformed");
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

    // Only bit 6 decides. Bit 6 clear means pressed whatever the other bits hold, so 0xBF and 0x00
    // read as held, and 0x40 and 0xFF as released.
    void checkerSamplesTheLineOnStatusBitSix_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("held");
        QTest::newRow("0xFF") << 0xFF << false;
        QTest::newRow("0x7F") << 0x7F << false;
        QTest::newRow("0x40 only bit 6") << 0x40 << false;
        QTest::newRow("0xBF all but bit 6") << 0xBF << true;
        QTest::newRow("0x3F") << 0x3F << true;
        QTest::newRow("0x00") << 0x00 << true;
    }
    void checkerSamplesTheLineOnStatusBitSix()
    {
        QFETCH(int, status);
        std::vector<TAccess> Read = OneRead(0x378, 0, {});
        // Index 2 is the status read after the first clock pulse, the sample of button 0.
        Read[2].Value = static_cast<std::uint32_t>(status); // the sample of B
        TProtocolChecker Checker;
        Feed(Checker, Read);
        // Report is taken without Finish: the read counts as soon as its 37th access arrives.
        QCOMPARE(Checker.Report().WellFormed, 1);
        QTEST(*Checker.Report().LastReadHeld == 1, "held");
    }

    // Accesses before any latch write fit no read and count as outside. The latch value written to
    // the control port 0x37A does not start a read, and First is the earliest access even when it
    // falls outside.
    void checkerCountsAccessesOutsideReads()
    {
        TProtocolChecker Checker;
        Checker.Record({true, 0x378, 0, 1, {}}); // clock low with no read under way
        Checker.Record({false, 0x379, 0x7F, 1, {}});
        Checker.Record({true, 0x37A, 2, 1, {}}); // the latch value, but to the control port
        Feed(Checker, OneRead(0x3BC, 0, {}));
        const TProtocolReport Report = Checker.Report();
        QCOMPARE(Report.Outside, 3);
        QCOMPARE(Report.WellFormed, 1);
        QCOMPARE(Report.OutsideFirst.at(2), std::string("write 0x02 to 0x37a"));
        QCOMPARE(DescribeAccess(*Report.First), std::string("write 0x00 to 0x378"));
    }

    // Events take the form "ms:+Button" or "ms:-Button", separated by commas. They come out sorted
    // by time, with spaces trimmed and button names in any case. The parsed form is ms, sign and
    // button index, so A is 8 and Start is 3. Times above 86400000 ms, one day, are refused,
    // including the largest 64-bit value. An empty script gives an empty list, not an error.
    void parsesScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("parsed"); // "ms+button ..." or "error: ..."
        QTest::newRow("press and release") << "200:+A,400:-A"
                                           << "200+8 400-8";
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
        // An empty optional means refused, and Error must then say why.
        const auto Events = ParseScript(script.toStdString(), Error);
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

    // Verb and button may be separated by any run of spaces, a trailing \r is dropped, and button
    // names match in any case. "all" gives AllButtons. Anything that is not press or release, an
    // unknown button, or a missing button is refused.
    void parsesCommands_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("button"); // -2: refused
        QTest::addColumn<bool>("press");
        QTest::newRow("press") << "press A" << int(pbA) << true;
        QTest::newRow("release, spaces") << "  release   select \r" << int(pbSelect) << false;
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

    // Port text is hex with an optional 0x or 0X. A leading zero, a sign, a trailing character and
    // any non-hex digit are all refused. Of the standard ports only 0x378, 0x278 and 0x3BC
    // themselves pass. Another base passes only if base..base + 2 stays within 0xFFFF and clear of
    // those, so 379, 37A and 376 are refused, FFFD passes and FFFE does not.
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
        QTest::newRow("0378") << "0378" << 0;
        QTest::newRow("379") << "379" << 0;
        QTest::newRow("trailing space") << "378 " << 0;
        QTest::newRow("0x alone") << "0x" << 0;
        QTest::newRow("empty") << "" << 0;
        // A card's port: anywhere its three registers are clear of the standard ports'.
        QTest::newRow("D010") << "D010" << 0xD010;
        QTest::newRow("0xe000") << "0xe000" << 0xE000;
        QTest::newRow("the last with a control register") << "FFFD" << 0xFFFD;
        QTest::newRow("control register beyond the last port") << "FFFE" << 0;
        QTest::newRow("on 0x378's control register") << "37A" << 0;
        QTest::newRow("its control register on 0x378") << "376" << 0;
        QTest::newRow("0D010") << "0D010" << 0;
        QTest::newRow("not hexadecimal") << "D01G" << 0;
        QTest::newRow("negative") << "-D010" << 0;
    }
    void portsAreNamedExactly()
    {
        QFETCH(QString, text);
        // A refused text gives 0, and no accepted port is 0.
        QTEST(int(ParsePort(text.toStdString()).value_or(0)), "port");
    }

    // A line longer than MaxLine comes out once as TooLong, and its text up to the newline is
    // skipped. A line of exactly MaxLine is kept. DropUnfinished discards a partial line, so the
    // next writer's text is not joined to it.
    void commandLinesAreCutAtTheirNewline_data()
    {
        QTest::addColumn<QStringList>("pieces"); // fed one by one; "<drop>": the writer left
        QTest::addColumn<QStringList>("lines");  // "<too long>" for a refused line
        const QString Long(5000, 'A');
        const QString Limit(int(TLineAssembler::MaxLine), 'B');
        QTest::newRow("a line in pieces")
            << QStringList{"pre", "ss A", "\n"} << QStringList{"press A"};
        QTest::newRow("no newline yet") << QStringList{"press A"} << QStringList{};
        QTest::newRow("two lines at once")
            << QStringList{"press A\nrelease A\n"} << QStringList{"press A", "release A"};
        QTest::newRow("an unfinished line is dropped, not glued")
            << QStringList{"press Y", "<drop>", "press X\n"} << QStringList{"press X"};
        QTest::newRow("too long, refused, the next one kept")
            << QStringList{Long.left(3000), Long.mid(3000) + "\npress X\n"}
            << QStringList{"<too long>", "press X"};
        QTest::newRow("as long as allowed") << QStringList{Limit + "\n"} << QStringList{Limit};
        QTest::newRow("too long and unfinished, dropped")
            << QStringList{Long, "<drop>", "press X\n"} << QStringList{"press X"};
    }
    void commandLinesAreCutAtTheirNewline()
    {
        QFETCH(QStringList, pieces);
        TLineAssembler Assembler;
        QStringList Lines;
        for (const QString& Piece : pieces) {
            if (Piece == "<drop>") {
                Assembler.DropUnfinished();
                continue;
            }
            for (const TLineAssembler::TLine& Line : Assembler.Feed(Piece.toStdString()))
                Lines << (Line.TooLong ? QString("<too long>") : QString::fromStdString(Line.Text));
        }
        QTEST(Lines, "lines");
    }

    // Control bytes and DEL are echoed as \xNN, and text over 80 bytes is cut to 80 followed by
    // "...".
    void echoedTextHasNoRawControlBytes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("printable");
        QTest::newRow("plain") << QByteArray("press Q") << "press Q";
        QTest::newRow("terminal escape") << QByteArray("press \x1b[2J") << "press \\x1b[2J";
        QTest::newRow("bell and delete") << QByteArray("a\ab\x7f") << "a\\x07b\\x7f";
        QTest::newRow("cut at 80 bytes") << QByteArray(100, 'z') << QString(80, 'z') + "...";
    }
    void echoedTextHasNoRawControlBytes()
    {
        QFETCH(QByteArray, text);
        QTEST(QString::fromStdString(Printable(text.toStdString())), "printable");
    }

    void intervalQuantilesStayCloseOverLongRuns()
    {
        // 0.1 ms to 1000 ms in equal steps: the true median is 500.05 ms, p90 900.01 ms.
        TIntervalStats Stats;
        for (int Step = 1; Step <= 10000; ++Step)
            Stats.Add(Step * 0.1);
        QCOMPARE(Stats.Count(), 10000);
        // The estimate may be off by at most 0.8%. With no values added, Quantile gives nothing.
        QVERIFY(std::abs(*Stats.Quantile(0.5) - 500.0) < 500.0 * 0.008);
        QVERIFY(std::abs(*Stats.Quantile(0.9) - 900.0) < 900.0 * 0.008);
        QVERIFY(!TIntervalStats().Quantile(0.5));
    }

    // Sample plays the script up to the time given, so at 150 ms B and A are held (0x101). A
    // manual press of X stays alongside the script: at 250 ms, with B released at 200, the mask is
    // A and X, 0x300. Releasing all clears the held mask.
    void scriptPlaysAgainstTime()
    {
        TButtonSource Buttons;
        std::string Error;
        const TClock::time_point Start{};
        using std::chrono::milliseconds;
        Buttons.SetScript(*ParseScript("0:+B,100:+A,200:-B", Error), Start);
        QCOMPARE(Buttons.Sample(Start), std::uint16_t{0x001});
        QCOMPARE(Buttons.Sample(Start + milliseconds(150)), std::uint16_t{0x101});
        Buttons.Apply({pbX, true});
        QCOMPARE(Buttons.Sample(Start + milliseconds(250)), std::uint16_t{0x300});
        Buttons.Apply({AllButtons, false});
        QCOMPARE(Buttons.Held(), std::uint16_t{0});
    }

    // ApplyIoperm and ApplyIopl answer as the kernel does. A refusal gives -EPERM. A range past
    // 0xFFFF or an iopl level above 3 gives -EINVAL. Neither opens 0x379. iopl 3 opens every port,
    // and a count of 1 from 0x378 misses 0x379.
    void portRequestsAsTheKernelAnswersThem_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("iopl");
        QTest::addColumn<qulonglong>("from"); // level for iopl
        QTest::addColumn<qulonglong>("count");
        QTest::addColumn<long>("result");
        QTest::addColumn<bool>("allows379");
        QTest::newRow("ioperm granted") << false << false << 0x378ull << 2ull << 0l << true;
        QTest::newRow("ioperm range ends before")
            << false << false << 0x378ull << 1ull << 0l << false;
        QTest::newRow("ioperm refused")
            << true << false << 0x378ull << 2ull << long(-EPERM) << false;
        QTest::newRow("ioperm past the last port")
            << false << false << 0xFFFFull << 2ull << long(-EINVAL) << false;
        QTest::newRow("iopl 3 opens everything") << false << true << 3ull << 0ull << 0l << true;
        QTest::newRow("iopl 4") << false << true << 4ull << 0ull << long(-EINVAL) << false;
        QTest::newRow("iopl refused") << true << true << 3ull << 0ull << long(-EPERM) << false;
    }
    void portRequestsAsTheKernelAnswersThem()
    {
        QFETCH(bool, refuse);
        QFETCH(bool, iopl);
        QFETCH(qulonglong, from);
        QFETCH(qulonglong, count);
        TPortGrant Grant;
        const long Result =
            iopl ? ApplyIopl(Grant, from, refuse) : ApplyIoperm(Grant, from, count, 1, refuse);
        QTEST(Result, "result");
        QTEST(Grant.Allows(0x379, 1), "allows379");
    }

    // AnswerPortRequest takes the arguments as the kernel types them. turn_on is an int, so only
    // its low 32 bits count: 0x1'00000000 turns ports off, which needs no right even when
    // refusing. A 32-bit caller's registers lose their upper halves, so 0xDEAD00000000378 names
    // 0x378. iopl's level is read from the low 32 bits, so 0x7'00000003 gives level 3.
    void registerValuesAreTakenAsTheKernelTypesThem_data()
    {
        QTest::addColumn<bool>("iopl");
        QTest::addColumn<bool>("entry32");
        QTest::addColumn<qulonglong>("first");
        QTest::addColumn<qulonglong>("second");
        QTest::addColumn<qulonglong>("third");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<long>("result");
        QTest::addColumn<bool>("allows379");
        QTest::newRow("ioperm with nothing to open")
            << false << false << 0x378ull << 0ull << 1ull << false << long(-EINVAL) << false;
        QTest::newRow("turn_on 1 in the upper half only is off")
            << false << false << 0x378ull << 2ull << 0x1'0000'0000ull << true << 0l << false;
        QTest::newRow("turn_on with low bits set is on")
            << false << false << 0x378ull << 2ull << 0xFFFF'FFFF'0000'0001ull << false << 0l
            << true;
        QTest::newRow("32-bit entry drops the upper halves")
            << false << true << 0xDEAD'0000'0000'0378ull << 0x1'0000'0002ull << 1ull << false << 0l
            << true;
        QTest::newRow("iopl level in the low 32 bits")
            << true << false << 0x7'0000'0003ull << 0ull << 0ull << false << 0l << true;
        QTest::newRow("iopl level 4 stays invalid")
            << true << false << 0x4ull << 0ull << 0ull << false << long(-EINVAL) << false;
    }
    void registerValuesAreTakenAsTheKernelTypesThem()
    {
        QFETCH(bool, iopl);
        QFETCH(bool, entry32);
        QFETCH(qulonglong, first);
        QFETCH(qulonglong, second);
        QFETCH(qulonglong, third);
        QFETCH(bool, refuse);
        TPortGrant Grant;
        const TPortRequestCall Call{iopl, entry32, {first, second, third}};
        QTEST(AnswerPortRequest(Grant, Call, refuse), "result");
        QTEST(Grant.Allows(0x379, 1), "allows379");
    }

    // After a capset that only lowers the effective set, the right can be raised again from the
    // permitted set. Once the permitted set drops it, it stays gone. The real sets take the right
    // away only if CAP_SYS_RAWIO was really held at exec.
    void theRightFollowsTheProgramsCapabilities_data()
    {
        QTest::addColumn<QString>("steps"); // capset:EP, real:EP (1 kept, 0 dropped), exec:EP
        QTest::addColumn<long>("result");   // of ioperm(0x378, 2, 1) afterwards
        QTest::newRow("from the start") << "" << 0l;
        QTest::newRow("capset dropping everything") << "capset:00" << long(-EPERM);
        QTest::newRow("capset lowering the effective set only") << "capset:01" << long(-EPERM);
        QTest::newRow("lowered, then raised from the permitted set") << "capset:01 capset:11" << 0l;
        QTest::newRow("dropped, then asked for again") << "capset:00 capset:11" << long(-EPERM);
        QTest::newRow("really held at exec, really lost") << "exec:11 real:00" << long(-EPERM);
        QTest::newRow("never really held: the real sets do not count") << "exec:00 real:00" << 0l;
    }
    void theRightFollowsTheProgramsCapabilities()
    {
        QFETCH(QString, steps);
        TPortGrant Grant;
        for (const QString& Step : steps.split(' ', Qt::SkipEmptyParts)) {
            const TRawIo Sets{Step.at(Step.size() - 2) == '1', Step.back() == '1'};
            if (Step.startsWith("capset"))
                ApplyCapset(Grant, Sets);
            else if (Step.startsWith("exec"))
                Grant.RealRawIoAtExec = Sets.Permitted;
            else
                FollowRealRights(Grant, Sets);
        }
        // Each step sequence ends with the same request, to turn on 0x378 and 0x379.
        QTEST(ApplyIoperm(Grant, 0x378, 2, 1, false), "result");
        // Turning ports off never needs the right.
        QCOMPARE(ApplyIoperm(Grant, 0x378, 2, 0, false), 0l);
    }

    // CapPrm and CapEff are hex masks. A status text without them gives nothing.
    void capabilitiesAreReadFromTheStatusText()
    {
        // CAP_SYS_RAWIO is capability 17: bit 17 of the masks.
        const auto Root = RawIoFromStatus("Name:\tx\nCapInh:\t0000000000000000\n"
                                          "CapPrm:\t000001ffffffffff\nCapEff:\t000001ffffffffff\n");
        QVERIFY(Root && Root->Effective && Root->Permitted);
        // 0x20000 is bit 17 alone. 0xdffff has bits 0 to 19 except bit 17, so here the right is
        // permitted but not effective.
        const auto Lowered =
            RawIoFromStatus("CapPrm:\t0000000000020000\nCapEff:\t00000000000dffff\n");
        QVERIFY(Lowered && !Lowered->Effective && Lowered->Permitted);
        QVERIFY(!RawIoFromStatus("Name:\tx\n"));
    }

    // ReadProgramBytes fetches up to 15 bytes either by the bulk read or by 8-byte word peeks. A
    // peek must lie whole inside the mapping, so at offset 61 only the 3 bytes up to the mapping's
    // end come back, and they still decode to the 2-byte instruction.
    void instructionBytesAreFetchedWhereOnlyPeekingWorks_data()
    {
        QTest::addColumn<int>("offset"); // of the instruction in a 64-byte mapping at 0x1000
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("bulk"); // whether the bulk read works
        QTest::addColumn<int>("fetched");
        QTest::addColumn<int>("length");                             // decoded, 0: none
        const QByteArray Longest = "2e2e2e2e2e2e2e2e2e2e2e2e2e66ed"; // 15 bytes
        QTest::newRow("15 bytes, bulk read") << 3 << Longest << true << 15 << 15;
        QTest::newRow("15 bytes, peeking only") << 3 << Longest << false << 15 << 15;
        QTest::newRow("15 bytes, aligned, peeking only") << 8 << Longest << false << 15 << 15;
        QTest::newRow("at the mapping's end, peeking only")
            << 61 << QByteArray("2eec") << false << 3 << 2;
    }
    void instructionBytesAreFetchedWhereOnlyPeekingWorks()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, code);
        QFETCH(bool, bulk);
        constexpr std::uint64_t Base = 0x1000;
        std::vector<std::uint8_t> Memory(64, 0x90);
        const auto Bytes = QByteArray::fromHex(code);
        std::copy(Bytes.begin(), Bytes.end(), Memory.begin() + offset);
        const TBulkRead Bulk = [&](std::uint64_t At, std::span<std::uint8_t> Into) -> std::size_t {
            // Returning 0 makes the bulk read fail, so the fetch has to go through Peek.
            if (!bulk || At < Base || At >= Base + Memory.size())
                return 0;
            const std::size_t Count = std::min(Into.size(), Memory.size() - (At - Base));
            std::copy_n(Memory.begin() + (At - Base), Count, Into.begin());
            return Count;
        };
        const TWordPeek Peek = [&](std::uint64_t At) -> std::optional<std::uint64_t> {
            // Refuses any word that would reach past the 64 bytes, as a read beyond the mapping
            // fails.
            if (At < Base || At + 8 > Base + Memory.size())
                return std::nullopt;
            std::uint64_t Word;
            std::memcpy(&Word, Memory.data() + (At - Base), 8);
            return Word;
        };
        TCodeBytes Code{};
        const std::size_t Fetched = ReadProgramBytes(Base + offset, Code, Bulk, Peek);
        QTEST(int(Fetched), "fetched");
        const auto Decoded = DecodePortInstruction({Code.data(), Fetched});
        QTEST(Decoded ? Decoded->Length : 0, "length");
    }

    // Allows needs every port of a wide access. 2 bytes at 0x378 need 0x378 and 0x379, so 4 bytes
    // are refused. Once 0x379 is turned off, only 1-byte accesses to 0x378 remain.
    void wideAccessNeedsEveryPort()
    {
        TPortGrant Grant;
        QCOMPARE(ApplyIoperm(Grant, 0x378, 2, 1, false), 0l);
        QVERIFY(Grant.Allows(0x378, 2));
        QVERIFY(!Grant.Allows(0x378, 4));
        QCOMPARE(ApplyIoperm(Grant, 0x379, 1, 0, false), 0l);
        QVERIFY(Grant.Allows(0x378, 1));
        QVERIFY(!Grant.Allows(0x378, 2));
    }
    // Under a locale whose printf writes "0,5", ReportJson must still give JSON that parses, and
    // the summary must show points. 10 µs over 3 emulated accesses appears as 3.33, and 12.25 is
    // shown in the summary as 12.2.
    void theReportIsJsonInADecimalCommaLocale()
    {
        QTemporaryDir Locales;
        QVERIFY(BuildDecimalCommaLocale(Locales.path()));
        qputenv("LOCPATH", Locales.path().toLocal8Bit());
        const std::string Before = std::setlocale(LC_ALL, nullptr);
        QVERIFY(std::setlocale(LC_ALL, "de_DE.UTF-8"));
        char Probe[16];
        std::snprintf(Probe, sizeof Probe, "%.1f", 0.5);
        TProtocolReport Report;
        Report.IntervalMedianMs = 10.7;
        Report.IntervalP90Ms = 12.25;
        Report.ReadsPerSecond = 93.4;
        Report.LastIntervalsMs = {10.125, 9.5};
        TTraceStats Stats;
        Stats.Emulated = 3;
        Stats.StopMicroseconds = 10;
        const std::string Json = ReportJson(Report, Stats, {}, std::nullopt);
        const std::string Summary = SummaryLine(Report);
        // The locale and LOCPATH are restored before any QCOMPARE, because a failing compare
        // returns from the slot and would otherwise leave them set.
        std::setlocale(LC_ALL, Before.c_str());
        qunsetenv("LOCPATH");
        QCOMPARE(Probe, "0,5"); // the locale did write a comma

        QJsonParseError Error;
        const QJsonObject Parsed =
            QJsonDocument::fromJson(QByteArray::fromStdString(Json), &Error).object();
        // An error text equal to that of a default-constructed QJsonParseError means the parse
        // found no error.
        QCOMPARE(Error.errorString(), QJsonParseError().errorString());
        QCOMPARE(Parsed["intervalMedianMs"].toDouble(), 10.7);
        QCOMPARE(Parsed["readsPerSecond"].toDouble(), 93.4);
        QCOMPARE(Parsed["lastIntervalsMs"].toArray(), QJsonArray({10.125, 9.5}));
        QCOMPARE(Parsed["tracerMicrosecondsPerAccess"].toDouble(), 3.33);
        QVERIFY2(Summary.find("interval median 10.7 ms, p90 12.2 ms, 93.4 reads/s") !=
                     std::string::npos,
                 Summary.c_str());
    }

    // Whether a program would get the ports itself: its own file capability, or what the
    // caller's exec of it passes on. Being root counts only for a program there is to run.
    void judgesDirectAccessByTheProgramsRoute_data()
    {
        QTest::addColumn<QStringList>("facts");
        QTest::addColumn<bool>("direct");
        // The facts every row needs for direct access, besides the route itself. Rows drop one of
        // them to show it is required.
        const QStringList Machine{"Executable", "KernelHasIoperm", "BoundingRawio"};
        QTest::newRow("root, no such program")
            << QStringList{"KernelHasIoperm", "BoundingRawio", "RootExec"} << false;
        QTest::newRow("root") << Machine + QStringList{"RootExec"} << true;
        QTest::newRow("root on a locked-down kernel")
            << Machine + QStringList{"RootExec", "LockedDown"} << false;
        QTest::newRow("root, kernel without ioperm")
            << QStringList{"Executable", "BoundingRawio", "RootExec"} << false;
        QTest::newRow("root without the capability in its bounding set")
            << QStringList{"Executable", "KernelHasIoperm", "RootExec"} << false;
        QTest::newRow("user, no capability") << Machine << false;
        QTest::newRow("user, file capability") << Machine + QStringList{"FileRawio"} << true;
        QTest::newRow("user, file capability on a nosuid mount")
            << Machine + QStringList{"FileRawio", "NosuidMount"} << false;
        QTest::newRow("user, file capability under no_new_privs")
            << Machine + QStringList{"FileRawio", "NoNewPrivs"} << false;
        QTest::newRow("user, ambient capability") << Machine + QStringList{"AmbientRawio"} << true;
        QTest::newRow("user, file capability, no such program")
            << QStringList{"KernelHasIoperm", "BoundingRawio", "FileRawio"} << false;
    }

    void judgesDirectAccessByTheProgramsRoute()
    {
        QFETCH(QStringList, facts);
        QFETCH(bool, direct);
        TDirectFacts Facts;
        // A fact is true only if the row names it, and every other fact stays false.
        const auto Set = [&](const char* Name, bool& Fact) { Fact = facts.contains(Name); };
        Set("Executable", Facts.Executable);
        Set("KernelHasIoperm", Facts.KernelHasIoperm);
        Set("LockedDown", Facts.LockedDown);
        Set("RootExec", Facts.RootExec);
        Set("AmbientRawio", Facts.AmbientRawio);
        Set("BoundingRawio", Facts.BoundingRawio);
        Set("NoNewPrivs", Facts.NoNewPrivs);
        Set("FileRawio", Facts.FileRawio);
        Set("NosuidMount", Facts.NosuidMount);
        std::string Why;
        QCOMPARE(JudgeDirectAccess(Facts, "/usr/bin/padloom", Why), direct);
        // Why is empty exactly when access is judged direct, so each refusal must give a reason.
        QCOMPARE(Why.empty(), direct);
    }
};

// Runs the slots without creating a QApplication.
QTEST_APPLESS_MAIN(TestVpadLogic)
#include "test_vpad_logic.moc"
