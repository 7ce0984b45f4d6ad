/*
 * Unit tests for a port I/O tracer's logic, run without any traced program. They cover decoding IN
 * and OUT instructions, code segment sizes read from LDT descriptors, and answering ioperm and
 * iopl the way the kernel would by updating a TPortGrant. They also cover tracking the raw I/O
 * capability, fetching instruction bytes through a bulk reader or a word peek, and judging direct
 * access. Each check is a Qt data-driven pair: the _data slot declares columns and rows, and the
 * matching slot reads them with QFETCH and compares against the column of the same name with
 * QTEST. Only the LDT test touches the kernel, writing an entry into this process's own LDT, and
 * it skips itself when the kernel refuses.
 */
#include "CodeSegment.h"
#include "DirectAccess.h"
#include "PortGrant.h"
#include "PortInstruction.h"

#include <QTest>

#include <algorithm>
#include <asm/ldt.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{

// Turns hex text into a byte vector, so "66ed" becomes {0x66, 0xED} and an empty string gives an
// empty vector.
std::vector<std::uint8_t> Bytes(const QByteArray& Hex)
{
    const QByteArray Raw = QByteArray::fromHex(Hex);
    return {Raw.begin(), Raw.end()};
}

// A segment set in this process's LDT by the kernel, and the descriptor the kernel then holds
// for it; nothing when the kernel refuses it.
std::optional<std::uint64_t> KernelDescriptor(const user_desc& Segment)
{
    // Function 1 of modify_ldt writes the single entry described by Segment, and a nonzero return
    // means the kernel rejected it.
    if (syscall(SYS_modify_ldt, 1, &Segment, sizeof Segment) != 0)
        return std::nullopt;
    // Function 0 copies out at most the first 8 descriptors of 8 bytes each, so entry_number must
    // be below 8 to index Table.
    std::uint64_t Table[8] = {};
    const long Read = syscall(SYS_modify_ldt, 0, Table, sizeof Table);
    // The read returns how many bytes were copied, and enough must arrive to cover the entry:
    // entry 3 needs (3 + 1) * 8 = 32 bytes.
    if (Read < static_cast<long>((Segment.entry_number + 1) * sizeof Table[0]))
        return std::nullopt;
    return Table[Segment.entry_number];
}

} // namespace

// Registers TCodeSize with Qt's metatype system so it can serve as a column type and be read back
// with QFETCH.
Q_DECLARE_METATYPE(TCodeSize)

// The tracer's logic without a traced program: decoding, code segments, the port right as the
// kernel would answer it, and the judgement of direct access.
class TestVpadTraceLogic : public QObject
{
    Q_OBJECT

private slots:
    void decodesPortInstructions_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("in");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("immediate"); // -1: port from DX
        QTest::addColumn<int>("length");
        // Width is the operand size in bytes and length is the number of bytes the decoder
        // consumed.
        QTest::newRow("in al,dx") << QByteArray("ec") << true << 1 << -1 << 1;
        QTest::newRow("out dx,al") << QByteArray("ee") << false << 1 << -1 << 1;
        QTest::newRow("in eax,dx") << QByteArray("ed") << true << 4 << -1 << 1;
        QTest::newRow("out dx,eax") << QByteArray("ef") << false << 4 << -1 << 1;
        // The 0x66 operand-size prefix narrows the default 4-byte operand to 2 and adds one byte
        // to the length.
        QTest::newRow("in ax,dx") << QByteArray("66ed") << true << 2 << -1 << 2;
        QTest::newRow("out dx,ax") << QByteArray("66ef") << false << 2 << -1 << 2;
        QTest::newRow("in al,imm") << QByteArray("e480") << true << 1 << 0x80 << 2;
        QTest::newRow("out imm,al") << QByteArray("e679") << false << 1 << 0x79 << 2;
        QTest::newRow("in ax,imm") << QByteArray("66e5ff") << true << 2 << 0xFF << 3;
        QTest::newRow("out imm,eax") << QByteArray("e701") << false << 4 << 0x01 << 2;
        // When REX.W and 0x66 both precede the opcode, REX.W wins and the width stays 4.
        QTest::newRow("rex.w beats 0x66") << QByteArray("6648ed") << true << 4 << -1 << 3;
        // A REX prefix counts only when it comes directly before the opcode, so a 0x66 after it
        // leaves the 0x66 in charge and gives width 2.
        QTest::newRow("rex then 0x66 is dropped") << QByteArray("4866ed") << true << 2 << -1 << 3;
        // Segment override 0x2E and REP 0xF3 add to the length but change neither the direction
        // nor the width.
        QTest::newRow("segment and rep ignored") << QByteArray("2ef3ec") << true << 1 << -1 << 3;
        // Decoding stops at the end of the first instruction, so the nop and ret that follow stay
        // out of the length.
        QTest::newRow("trailing bytes ignored") << QByteArray("ee90c3") << false << 1 << -1 << 1;
    }
    void decodesPortInstructions()
    {
        QFETCH(QByteArray, code);
        const auto Code = Bytes(code);
        const auto Decoded = DecodePortInstruction(Code);
        QVERIFY(Decoded);
        QTEST(Decoded->In, "in");
        QTEST(Decoded->Width, "width");
        // A port taken from DX has no immediate byte, so it is reported as -1 to match the
        // column's convention.
        QTEST(Decoded->ImmediatePort ? int(Decoded->Immediate) : -1, "immediate");
        QTEST(Decoded->Length, "length");
    }

    // These rows pass the segment's code size explicitly, unlike the one-argument decode above,
    // whose rows expect REX prefixes to be honoured.
    void decodesBySegmentSize_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<TCodeSize>("size");
        QTest::addColumn<int>("width"); // 0: not a port instruction there
        QTest::addColumn<int>("length");
        QTest::newRow("32-bit: in eax,dx") << QByteArray("ed") << TCodeSize::Bits32 << 4 << 1;
        QTest::newRow("32-bit: in ax,dx") << QByteArray("66ed") << TCodeSize::Bits32 << 2 << 2;
        // In 32-bit code 0x48 is an instruction of its own rather than a prefix, so the bytes do
        // not decode and both width and length are expected as 0.
        QTest::newRow("32-bit: 0x48 is no prefix")
            << QByteArray("48ed") << TCodeSize::Bits32 << 0 << 0;
        // In 16-bit code the default operand is 2 bytes, and 0x66 flips it to 4, the reverse of
        // the 32-bit rows.
        QTest::newRow("16-bit: in ax,dx") << QByteArray("ed") << TCodeSize::Bits16 << 2 << 1;
        QTest::newRow("16-bit: in eax,dx") << QByteArray("66ed") << TCodeSize::Bits16 << 4 << 2;
        QTest::newRow("16-bit: out imm,al") << QByteArray("e679") << TCodeSize::Bits16 << 1 << 2;
    }
    void decodesBySegmentSize()
    {
        QFETCH(QByteArray, code);
        QFETCH(TCodeSize, size);
        const auto Decoded = DecodePortInstruction(Bytes(code), size);
        QTEST(Decoded ? Decoded->Width : 0, "width");
        QTEST(Decoded ? Decoded->Length : 0, "length");
    }

    void theNextInstructionWrapsInItsSegment_data()
    {
        QTest::addColumn<TCodeSize>("size");
        QTest::addColumn<qulonglong>("ip");
        QTest::addColumn<qulonglong>("next");
        // With an instruction length of 2, 64-bit code does not wrap at 32 bits: 0xFFFFFFFF + 2 =
        // 0x100000001. The 32-bit row wraps modulo 2^32 and the 16-bit row modulo 2^16, both
        // ending at 1.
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
        // Every row uses entry 3 and a limit of 0xFFFFF in pages, and only the base, the 32-bit
        // flag and the contents type differ between rows.
        user_desc Segment{};
        Segment.entry_number = 3;
        Segment.base_addr = 0x8765'4321;
        if (!bits32)
            Segment.base_addr = 0x0001'2000;
        Segment.limit = 0xFFFFF;
        Segment.seg_32bit = bits32;
        Segment.contents = static_cast<unsigned>(contents);
        Segment.limit_in_pages = 1;
        Segment.useable = 1;
        const std::optional<std::uint64_t> Descriptor = KernelDescriptor(Segment);
        // A refusal by modify_ldt, or a read-back too short to reach entry 3, skips the row rather
        // than failing it.
        if (!Descriptor)
            QSKIP("the kernel refuses this LDT segment here");
        // LocalCodeSegment is given the raw descriptor exactly as the kernel encoded it, not the
        // user_desc that requested it.
        const std::optional<TCodeSegment> Found = LocalCodeSegment(*Descriptor);
        QCOMPARE(Found.has_value(), code);
        // A data segment must give no code segment, so its base and size are not checked.
        if (!code)
            return;
        QCOMPARE(qulonglong(Found->Base), base);
        QCOMPARE(Found->Size, size);
    }

    void refusesEverythingElse_data()
    {
        QTest::addColumn<QByteArray>("code");
        // Of these rows, the string forms insb and outsb are refused, a LOCK prefix on IN is
        // refused, and an immediate form cut off before its port byte is refused.
        QTest::newRow("insb") << QByteArray("6c");
        QTest::newRow("outsb") << QByteArray("6e");
        QTest::newRow("call rel32") << QByteArray("e800000000");
        QTest::newRow("lock in") << QByteArray("f0ec");
        QTest::newRow("imm8 missing") << QByteArray("e4");
        QTest::newRow("prefixes only") << QByteArray("6666");
        QTest::newRow("empty") << QByteArray();
        // This is 14 segment prefixes plus 66 ec, 16 bytes in all, one more than x86's 15-byte
        // instruction limit; the 15-byte form used further down decodes.
        QTest::newRow("longer than 15 bytes") << QByteArray("2e2e2e2e2e2e2e2e2e2e2e2e2e2e66ec");
    }
    void refusesEverythingElse()
    {
        QFETCH(QByteArray, code);
        QVERIFY(!DecodePortInstruction(Bytes(code)));
    }

    void portAndRegisterValues()
    {
        const auto FromDx = *DecodePortInstruction(Bytes("ec"));
        // For the DX form, the port is the low 16 bits of the register, so 0xFFFF000012340379
        // gives 0x0379.
        QCOMPARE(PortOf(FromDx, 0xFFFF'0000'1234'0379), std::uint16_t{0x0379});
        const auto FromImmediate = *DecodePortInstruction(Bytes("e480"));
        // For the immediate form, the register value is ignored and the port comes from the
        // instruction byte.
        QCOMPARE(PortOf(FromImmediate, 0x0379), std::uint16_t{0x80});

        // MergeInput writes width bytes of input into the register. Widths 1 and 2 keep the upper
        // bytes (0x...7788 becomes 0x...777F or 0x...BEEF), while width 4 clears the upper 32
        // bits, as a 32-bit register write does on x86-64.
        QCOMPARE(MergeInput(0x1122'3344'5566'7788, 0x7F, 1), 0x1122'3344'5566'777Full);
        QCOMPARE(MergeInput(0x1122'3344'5566'7788, 0xBEEF, 2), 0x1122'3344'5566'BEEFull);
        QCOMPARE(MergeInput(0x1122'3344'5566'7788, 0xCAFEBABE, 4), 0xCAFEBABEull);
        // OutputOf keeps only the low width bytes of the register value.
        QCOMPARE(OutputOf(0x1122'3344'5566'7702, 1), 0x02u);
        QCOMPARE(OutputOf(0x1122'3344'5566'7702, 2), 0x7702u);
    }

    void portRequestsAsTheKernelAnswersThem_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("iopl");
        QTest::addColumn<qulonglong>("from"); // level for iopl
        QTest::addColumn<qulonglong>("count");
        QTest::addColumn<long>("result");
        QTest::addColumn<bool>("allows379");
        // The ioperm rows pass from, count and turn_on = 1, with refuse standing for the kernel
        // denying the right. Results are kernel-style: 0 or a negated errno.
        QTest::newRow("ioperm granted") << false << false << 0x378ull << 2ull << 0l << true;
        // A count of 1 opens only port 0x378, so 0x379 stays closed.
        QTest::newRow("ioperm range ends before")
            << false << false << 0x378ull << 1ull << 0l << false;
        QTest::newRow("ioperm refused")
            << true << false << 0x378ull << 2ull << long(-EPERM) << false;
        // Ports 0xFFFF and 0x10000 would run past the 16-bit port space, so the call gives -EINVAL
        // and opens nothing.
        QTest::newRow("ioperm past the last port")
            << false << false << 0xFFFFull << 2ull << long(-EINVAL) << false;
        // For iopl rows, from is the level and count is unused. Level 3 opens every port, level 4
        // is out of range, and a refusal leaves the grant unchanged.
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
        // AnswerPortRequest takes raw register values, and turn_on is read as a 32-bit int. So
        // 0x100000000 reads as 0, which means turning ports off. That needs no right, so even a
        // refusal succeeds and nothing opens.
        QTest::newRow("turn_on 1 in the upper half only is off")
            << false << false << 0x378ull << 2ull << 0x1'0000'0000ull << true << 0l << false;
        // The low 32 bits here hold 1, so the request turns ports on despite the set upper half.
        QTest::newRow("turn_on with low bits set is on")
            << false << false << 0x378ull << 2ull << 0xFFFF'FFFF'0000'0001ull << false << 0l
            << true;
        // Through the 32-bit entry every argument is truncated to 32 bits, giving from 0x378 and
        // count 2, which opens 0x379.
        QTest::newRow("32-bit entry drops the upper halves")
            << false << true << 0xDEAD'0000'0000'0378ull << 0x1'0000'0002ull << 1ull << false << 0l
            << true;
        // The iopl level is read from the low 32 bits, so 0x700000003 means level 3.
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
            // The last two characters of a step are the effective and permitted bits, in the order
            // the column comment gives.
            const TRawIo Sets{Step.at(Step.size() - 2) == '1', Step.back() == '1'};
            if (Step.startsWith("capset"))
                ApplyCapset(Grant, Sets);
            else if (Step.startsWith("exec"))
                Grant.RealRawIoAtExec = Sets.Permitted;
            else
                FollowRealRights(Grant, Sets);
        }
        // Tracing one row: "capset:01 capset:11" first drops only the effective bit, then raises
        // it again from the still-permitted set, so ioperm succeeds. After "capset:00" the
        // permitted set is empty and a later raise gives -EPERM.
        QTEST(ApplyIoperm(Grant, 0x378, 2, 1, false), "result");
        // Turning ports off never needs the right.
        QCOMPARE(ApplyIoperm(Grant, 0x378, 2, 0, false), 0l);
    }

    void capabilitiesAreReadFromTheStatusText()
    {
        // CAP_SYS_RAWIO is capability 17: bit 17 of the masks.
        const auto Root = RawIoFromStatus("Name:\tx\nCapInh:\t0000000000000000\n"
                                          "CapPrm:\t000001ffffffffff\nCapEff:\t000001ffffffffff\n");
        QVERIFY(Root && Root->Effective && Root->Permitted);
        // CapPrm 0x20000 is bit 17 alone, and CapEff 0xdffff has bits 0 to 19 except bit 17. So
        // the right is permitted but not effective.
        const auto Lowered =
            RawIoFromStatus("CapPrm:\t0000000000020000\nCapEff:\t00000000000dffff\n");
        QVERIFY(Lowered && !Lowered->Effective && Lowered->Permitted);
        // Text without capability lines gives no answer at all, rather than a capability set with
        // both bits false.
        QVERIFY(!RawIoFromStatus("Name:\tx\n"));
    }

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
        // At offset 61 only 3 bytes remain before the mapping ends, and an 8-byte peek there would
        // cross that end. The fetch still yields those 3 bytes, and 2e ec decodes from them.
        QTest::newRow("at the mapping's end, peeking only")
            << 61 << QByteArray("2eec") << false << 3 << 2;
    }
    void instructionBytesAreFetchedWhereOnlyPeekingWorks()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, code);
        QFETCH(bool, bulk);
        constexpr std::uint64_t Base = 0x1000;
        // The mapping is filled with 0x90 apart from the planted instruction, so any bytes fetched
        // past the instruction are nops.
        std::vector<std::uint8_t> Memory(64, 0x90);
        const auto Bytes = QByteArray::fromHex(code);
        std::copy(Bytes.begin(), Bytes.end(), Memory.begin() + offset);
        // The bulk reader copies from At up to the end of the mapping, and returns 0 when disabled
        // for the row or when At lies outside.
        const TBulkRead Bulk = [&](std::uint64_t At, std::span<std::uint8_t> Into) -> std::size_t {
            if (!bulk || At < Base || At >= Base + Memory.size())
                return 0;
            const std::size_t Count = std::min(Into.size(), Memory.size() - (At - Base));
            std::copy_n(Memory.begin() + (At - Base), Count, Into.begin());
            return Count;
        };
        // The peek returns an 8-byte word only when all 8 bytes lie inside the mapping, and
        // nothing otherwise.
        const TWordPeek Peek = [&](std::uint64_t At) -> std::optional<std::uint64_t> {
            if (At < Base || At + 8 > Base + Memory.size())
                return std::nullopt;
            std::uint64_t Word;
            std::memcpy(&Word, Memory.data() + (At - Base), 8);
            return Word;
        };
        TCodeBytes Code{};
        const std::size_t Fetched = ReadProgramBytes(Base + offset, Code, Bulk, Peek);
        QTEST(int(Fetched), "fetched");
        // Only the first Fetched bytes of Code are passed to the decoder, so unfetched buffer
        // bytes cannot lengthen the instruction.
        const auto Decoded = DecodePortInstruction({Code.data(), Fetched});
        QTEST(Decoded ? Decoded->Length : 0, "length");
    }

    void wideAccessNeedsEveryPort()
    {
        TPortGrant Grant;
        QCOMPARE(ApplyIoperm(Grant, 0x378, 2, 1, false), 0l);
        // Allows needs every port the access covers. Width 4 at 0x378 spans 0x378 to 0x37B, of
        // which only two are open.
        QVERIFY(Grant.Allows(0x378, 2));
        QVERIFY(!Grant.Allows(0x378, 4));
        // Turning off 0x379 alone leaves 0x378 open, which breaks the 2-byte access.
        QCOMPARE(ApplyIoperm(Grant, 0x379, 1, 0, false), 0l);
        QVERIFY(Grant.Allows(0x378, 1));
        QVERIFY(!Grant.Allows(0x378, 2));
    }

    // Whether a program would get the ports itself: its own file capability, or what the
    // caller's exec of it passes on. Being root counts only for a program there is to run.
    void judgesDirectAccessByTheProgramsRoute_data()
    {
        QTest::addColumn<QStringList>("facts");
        QTest::addColumn<bool>("direct");
        // Machine holds the facts most rows share: an executable program, a kernel with ioperm,
        // and CAP_SYS_RAWIO in the bounding set.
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
        // Each fact is true only when its name appears in the row, so any name left out counts as
        // false.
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
        // A reason must be given exactly when direct access is denied, and must stay empty when it
        // is granted.
        QCOMPARE(Why.empty(), direct);
    }
};

// Runs every private slot without creating a QApplication, and the .moc include supplies the code
// that Q_OBJECT needs for a class defined in this .cpp file.
QTEST_APPLESS_MAIN(TestVpadTraceLogic)
#include "test_vpad_trace_logic.moc"
