// The kernel's list of parallel ports as the program reads it: every way the folder can be, and
// what the list then holds.

#include "KernelPorts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// A port folder's entry: its name and its base-addr text. An entry with no text has a folder
// where base-addr should be, which cannot be read as a file; one named "-" is no port folder at
// all, but the folder itself, which is a plain file.
struct TEntry {
    // Name is the folder made under parport; the name "-" makes Make create parport itself as an
    // empty plain file, and the entry's other field is then unused.
    QString Name;
    // A null array, written {}, makes base-addr a folder, while "" is not null and writes an empty
    // file; the rows "base-addr unreadable" and "base-addr empty" rely on that difference.
    QByteArray BaseAddr;
};
using TEntries = QList<TEntry>;
using TBases = QList<int>;

// The three standard bases, in the order that every expected list begins with, before any card the
// folder lists.
constexpr int Standard[] = {0x378, 0x278, 0x3BC};

// Builds an expected list: the standard bases first, then More in the order given, so
// StandardAnd({0xD010}) is 0x378, 0x278, 0x3BC, 0xD010.
TBases StandardAnd(const TBases& More)
{
    TBases Bases(std::begin(Standard), std::end(Standard));
    return Bases + More;
}

// Returns false at the first entry that cannot be created, so a test stops at its QVERIFY rather
// than comparing against a half-built folder.
bool Make(const QString& Folder, const TEntries& Entries)
{
    for (const TEntry& Entry : Entries) {
        if (Entry.Name == "-") {
            // Opening the path for writing creates it as an empty file; any later named entry in
            // the same row would then fail, since parport cannot also be a folder.
            QFile Plain(Folder + "/parport");
            if (!Plain.open(QIODevice::WriteOnly))
                return false;
            continue;
        }
        const QString Port = Folder + "/parport/" + Entry.Name;
        // mkpath also creates parport on the first named entry.
        if (!QDir().mkpath(Port))
            return false;
        if (Entry.BaseAddr.isNull()) {
            if (!QDir().mkpath(Port + "/base-addr"))
                return false;
            continue;
        }
        QFile File(Port + "/base-addr");
        // A short write counts as a failure; an empty BaseAddr writes nothing, matching its size
        // of 0, and leaves an empty file.
        if (!File.open(QIODevice::WriteOnly) || File.write(Entry.BaseAddr) != Entry.BaseAddr.size())
            return false;
    }
    return true;
}

// Copies the 16-bit bases into ints so the result compares directly with a TBases column.
TBases Listed(const TPortList& Ports)
{
    TBases Bases;
    for (const std::uint16_t Base : Ports.Bases())
        Bases << Base;
    return Bases;
}

} // namespace

Q_DECLARE_METATYPE(TEntries)

class TestKernelPorts : public QObject
{
    Q_OBJECT

private slots:
    void listsWhatTheKernelRegistered_data()
    {
        QTest::addColumn<TEntries>("Entries");
        QTest::addColumn<TBases>("Bases");

        // 888 is 0x378; the second number is the ECP registers' base, 0x400 above.
        QTest::newRow("no folder") << TEntries{} << StandardAnd({});
        QTest::newRow("the folder a plain file") << TEntries{{"-", {}}} << StandardAnd({});
        QTest::newRow("the board's port, standard")
            << TEntries{{"parport0", "888\t1912\n"}} << StandardAnd({});
        // 53264 is 0xD010, which is added; the second number, 54288, is 0xD410, and it adds
        // nothing.
        QTest::newRow("a card") << TEntries{{"parport0", "53264\t54288\n"}}
                                << StandardAnd({0xD010});
        QTest::newRow("a card without a second number")
            << TEntries{{"parport0", "57344\n"}} << StandardAnd({0xE000});
        QTest::newRow("board and card")
            << TEntries{{"parport0", "888\t1912\n"}, {"parport1", "53264\t54288\n"}}
            << StandardAnd({0xD010});
        // 956 is 0x3BC, already in the list, so it is not added again even though it follows a
        // card.
        QTest::newRow("a standard port listed again, not first")
            << TEntries{{"parport0", "53264\t54288\n"}, {"parport1", "956\t1980\n"}}
            << StandardAnd({0xD010});
        QTest::newRow("one card listed twice")
            << TEntries{{"parport0", "53264\t54288\n"}, {"parport1", "53264\t54288\n"}}
            << StandardAnd({0xD010});
        // The entries are made as parport10, parport2, parport1, yet the expected order is 0xC000
        // (parport1), 0xD010 (parport2), 0xE000 (parport10): by port number, not by creation order
        // or by name text.
        QTest::newRow("in the kernel's order, parport10 after parport2")
            << TEntries{{"parport10", "57344\n"}, {"parport2", "53264\n"}, {"parport1", "49152\n"}}
            << StandardAnd({0xC000, 0xD010, 0xE000});
        // Only "parport" followed by digits alone counts as a port folder, so every one of these
        // is skipped.
        QTest::newRow("the folder's default entry and other names")
            << TEntries{{"default", "53264\n"},
                        {"parport", "53264\n"},
                        {"parportx", "53264\n"},
                        {"parport1a", "53264\n"},
                        {"lp0", "53264\n"}}
            << StandardAnd({});
        QTest::newRow("base-addr unreadable") << TEntries{{"parport0", {}}} << StandardAnd({});
        QTest::newRow("base-addr empty") << TEntries{{"parport0", ""}} << StandardAnd({});
        // The text must start with decimal digits; the next rows also reject hex, digits run into
        // text, a sign and a leading space.
        QTest::newRow("garbage") << TEntries{{"parport0", "card\n"}} << StandardAnd({});
        QTest::newRow("hexadecimal") << TEntries{{"parport0", "0xd010\n"}} << StandardAnd({});
        QTest::newRow("a number run into text")
            << TEntries{{"parport0", "53264x\n"}} << StandardAnd({});
        QTest::newRow("negative") << TEntries{{"parport0", "-53264\n"}} << StandardAnd({});
        QTest::newRow("leading space") << TEntries{{"parport0", " 53264\n"}} << StandardAnd({});
        // 65536 is one past 16 bits; the 23-digit number checks that an overlong value is rejected
        // rather than wrapped.
        QTest::newRow("beyond the port space")
            << TEntries{{"parport0", "65536\n"}, {"parport1", "99999999999999999999999\n"}}
            << StandardAnd({});
        // 65535 is refused because its status register, base + 1, would be 65536; 65534 keeps its
        // status register at 65535.
        QTest::newRow("the last port, its status register beyond")
            << TEntries{{"parport0", "65535\n"}} << StandardAnd({});
        QTest::newRow("the last port with a status register")
            << TEntries{{"parport0", "65534\n"}} << StandardAnd({0xFFFE});
        // A bad base-addr skips only that port; the ports around it are still listed.
        QTest::newRow("a bad entry among good ones")
            << TEntries{{"parport0", "53264\n"}, {"parport1", "junk"}, {"parport2", "57344\n"}}
            << StandardAnd({0xD010, 0xE000});

        TEntries Many;
        TBases First16;
        for (int Index = 0; Index < 20; ++Index) {
            // Bases run 0xC000, 0xC010 and so on up to 0xC130 for parport19; only parport0 to
            // parport15, up to 0xC0F0, are expected.
            const int Base = 0xC000 + 0x10 * Index;
            Many.append({QString("parport%1").arg(Index), QByteArray::number(Base) + "\n"});
            if (Index < 16)
                First16 << Base;
        }
        QTest::newRow("more ports than the kernel keeps") << Many << StandardAnd(First16);
    }

    void listsWhatTheKernelRegistered()
    {
        QFETCH(TEntries, Entries);
        QFETCH(TBases, Bases);
        QTemporaryDir Folder;
        QVERIFY(Folder.isValid());
        // Make's failure ends the test here, before ListPorts ever sees a partial folder.
        QVERIFY(Make(Folder.path(), Entries));
        // ListPorts is given the parport path itself, which may be missing, a plain file or a
        // folder.
        QCOMPARE(Listed(ListPorts((Folder.path() + "/parport").toStdString())), Bases);
    }

    // Each port asks for its data and status registers, in the list's order, and nothing more.
    void rangesAreTheDataAndStatusRegisters()
    {
        TPortList Ports = StandardPorts();
        // Add returns true for a new base and false for one already present, so the second call
        // leaves four ports.
        QVERIFY(Ports.Add(0xD010));
        QVERIFY(!Ports.Add(0xD010));
        const std::vector<TPortRange> Ranges = RangesOf(Ports);
        QCOMPARE(Ranges.size(), std::size_t{4});
        const int Firsts[] = {0x378, 0x278, 0x3BC, 0xD010};
        for (std::size_t Index = 0; Index < Ranges.size(); ++Index) {
            QCOMPARE(int(Ranges[Index].First), Firsts[Index]);
            // Each range covers two ports from the base: the data register and the status register
            // right after it.
            QCOMPARE(int(Ranges[Index].Count), 2);
        }
    }

    void namesAPortAsTheListShowsIt_data()
    {
        QTest::addColumn<int>("Base");
        QTest::addColumn<QString>("Name");
        // Names are upper-case hex with no prefix and no padding, so 0x378 is three digits.
        QTest::newRow("378") << 0x378 << "378";
        QTest::newRow("3BC") << 0x3BC << "3BC";
        QTest::newRow("D010") << 0xD010 << "D010";
        QTest::newRow("FFFE") << 0xFFFE << "FFFE";
    }

    void namesAPortAsTheListShowsIt()
    {
        QFETCH(int, Base);
        QFETCH(QString, Name);
        QCOMPARE(QString::fromStdString(PortName(static_cast<std::uint16_t>(Base))), Name);
    }
};

QTEST_GUILESS_MAIN(TestKernelPorts)
#include "test_kernel_ports.moc"
