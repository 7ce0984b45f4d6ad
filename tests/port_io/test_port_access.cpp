#include "Port_IO.h"
#include "PortAccess.h"

#include <QFile>
#include <QTest>

#include <array>

namespace
{

// The data and status registers of the three standard parallel ports.
constexpr std::array<TPortRange, 3> ParallelPorts{{{0x378, 2}, {0x278, 2}, {0x3BC, 2}}};

// The capability sets of this process, as the kernel reports them.
QByteArrayList CapabilityLines()
{
    QFile Status("/proc/self/status");
    if (!Status.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList Lines;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith("CapInh") || Line.startsWith("CapPrm") || Line.startsWith("CapEff") ||
            Line.startsWith("CapAmb"))
            Lines << Line.simplified();
    return Lines;
}

} // namespace

class TestPortAccess : public QObject
{
    Q_OBJECT

private slots:
    void beforeAnyGrantEveryAccessRaises()
    {
        QVERIFY_THROWS_EXCEPTION(EPrivilegedInstruction, ReadPortByte(0x379));
        QVERIFY_THROWS_EXCEPTION(EPrivilegedInstruction, WritePortByte(2, 0x378));
    }

    void aRefusedGrantLeavesAccessesRaisingInsteadOfCrashing()
    {
        if (AcquirePortAccess(ParallelPorts))
            QSKIP("this machine grants port access, so the refusal cannot be seen here");
        // Had the instruction run without the right, the process would have died here.
        QVERIFY_THROWS_EXCEPTION(EPrivilegedInstruction, ReadPortByte(0x379));
        QVERIFY_THROWS_EXCEPTION(EPrivilegedInstruction, WritePortByte(0, 0x378));
    }

    // Last: it leaves this process without rights.
    void droppingCapabilitiesEmptiesEverySet()
    {
        QVERIFY(DropAllCapabilities());
        const QByteArrayList Lines = CapabilityLines();
        QCOMPARE(Lines.size(), 4);
        for (const QByteArray& Line : Lines)
            QVERIFY2(Line.endsWith(" 0000000000000000"), Line.constData());
    }
};

QTEST_APPLESS_MAIN(TestPortAccess)
#include "test_port_access.moc"
