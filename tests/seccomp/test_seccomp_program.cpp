// The seccomp assembler: Finish refuses every program the kernel would misread, and a finished
// program's jumps land where their labels are, as the kernel itself runs them.

#include "SeccompProgram.h"

#include <QTest>

#include <cerrno>
#include <limits>
#include <linux/filter.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using TBuild = void (*)(TSeccompProgram&);

// A jump's offset field, as the kernel's own header declares it.
constexpr std::size_t FarthestJump = std::numeric_limits<decltype(sock_filter::jt)>::max();

// Steps that change nothing, to put distance between a jump and its label.
void Pad(TSeccompProgram& Program, std::size_t Steps)
{
    // Each call adds one step, so Pad(P, N) puts exactly N steps between a jump and a label set
    // right after it, and that jump's offset comes out as N.
    for (std::size_t Step = 0; Step < Steps; ++Step)
        Program.KeepBits(~0U);
}

} // namespace

// Registered so that a plain function pointer can be a column of the data table below.
Q_DECLARE_METATYPE(TBuild)

class TestSeccompProgram : public QObject
{
    Q_OBJECT

private slots:
    void finishChecksTheProgram_data();
    void finishChecksTheProgram();
    void theKernelFollowsTheJumps();
};

void TestSeccompProgram::finishChecksTheProgram_data()
{
    QTest::addColumn<TBuild>("Build");
    QTest::addColumn<bool>("Finishes");
    QTest::addColumn<int>("Offset"); // of the first step's jump, when it finishes

    // Steps are 0 load, 1 jump, 2 return allow, 3 return kill; the jump skips only step 2 to land
    // on "out", so its offset is 1.
    QTest::newRow("forward jump") << TBuild([](TSeccompProgram& P) {
        P.LoadCallNumber().JumpIfEqual(1, "out").Return(SECCOMP_RET_ALLOW);
        P.Label("out").Return(SECCOMP_RET_KILL_PROCESS);
    }) << true << 1;
    // The label falls on the step right after the jump, which skips nothing: offset 0.
    QTest::newRow("jump to the next step") << TBuild([](TSeccompProgram& P) {
        P.LoadCallNumber().JumpIfAtLeast(1, "next").Label("next").Return(SECCOMP_RET_ALLOW);
    }) << true << 0;
    // jt is an 8-bit field, so FarthestJump is 255: 255 padding steps after the jump give an
    // offset of 255, the most it can hold.
    QTest::newRow("farthest jump") << TBuild([](TSeccompProgram& P) {
        P.LoadCallNumber().JumpIfEqual(1, "far");
        Pad(P, FarthestJump);
        P.Label("far").Return(SECCOMP_RET_ALLOW);
    }) << true << int(FarthestJump);
    // 256 padding steps need an offset of 256, which jt cannot hold, so Finish must refuse rather
    // than let it wrap.
    QTest::newRow("one step too far") << TBuild([](TSeccompProgram& P) {
        P.LoadCallNumber().JumpIfEqual(1, "far");
        Pad(P, FarthestJump + 1);
        P.Label("far").Return(SECCOMP_RET_ALLOW);
    }) << false << 0;
    QTest::newRow("unknown label") << TBuild([](TSeccompProgram& P) {
        P.LoadCallNumber().JumpIfEqual(1, "nowhere").Label("out").Return(SECCOMP_RET_ALLOW);
    }) << false << 0;
    QTest::newRow("label set twice") << TBuild([](TSeccompProgram& P) {
        P.LoadCallNumber().JumpIfEqual(1, "out").Label("out").Return(SECCOMP_RET_ALLOW);
        P.Label("out").Return(SECCOMP_RET_KILL_PROCESS);
    }) << false << 0;
    // Offsets only count forward, so a label placed before the jump cannot be reached.
    QTest::newRow("backward jump") << TBuild([](TSeccompProgram& P) {
        P.Label("back").LoadCallNumber().JumpIfEqual(1, "back").Return(SECCOMP_RET_ALLOW);
    }) << false << 0;
    QTest::newRow("jump to itself") << TBuild([](TSeccompProgram& P) {
        P.LoadCallNumber().Label("here").JumpIfEqual(1, "here").Return(SECCOMP_RET_ALLOW);
    }) << false << 0;
    // The label names a place after the last step, with no step there to land on.
    QTest::newRow("label past the end") << TBuild([](TSeccompProgram& P) {
        P.LoadCallNumber().JumpIfEqual(1, "end").Return(SECCOMP_RET_ALLOW).Label("end");
    }) << false << 0;
    // A program whose last step is no return would run off its end, so Finish refuses it.
    QTest::newRow("last step not a return") << TBuild([](TSeccompProgram& P) {
        P.LoadCallNumber().Return(SECCOMP_RET_ALLOW).LoadArchitecture();
    }) << false << 0;
    QTest::newRow("no steps") << TBuild([](TSeccompProgram&) {}) << false << 0;
}

void TestSeccompProgram::finishChecksTheProgram()
{
    QFETCH(TBuild, Build);
    QFETCH(bool, Finishes);
    QFETCH(int, Offset);

    TSeccompProgram Program;
    Build(Program);
    // Finish's answer must match the row; the two checks below add that a refusal hands out
    // nothing.
    QCOMPARE(Program.Finish(), Finishes);
    // A refused program leaves nothing the kernel could be given.
    QCOMPARE(Program.Filter().len != 0, Finishes);
    QCOMPARE(Program.Filter().filter != nullptr, Finishes);
    // Every finishing row starts with LoadCallNumber and then its jump, so step 1 is the jump
    // whose offset the row names.
    if (Finishes)
        QCOMPARE(int(Program.Steps()[1].jt), Offset);
}

// A child installs a program that refuses getppid past a run of other tests, and asks.
void TestSeccompProgram::theKernelFollowsTheJumps()
{
    // Steps: 0 load, 1 getppid to refuse (offset 4), 2 getuid to allow, 3 at least 0 to allow, 4
    // kill, 5 allow, 6 refuse. The compare is unsigned and every call number is at least 0, so any
    // call other than getppid that reaches step 3 jumps to allow.
    TSeccompProgram Program;
    Program.LoadCallNumber()
        .JumpIfEqual(SYS_getppid, "refuse")
        .JumpIfEqual(SYS_getuid, "allow")
        .JumpIfAtLeast(0, "allow")
        .Return(SECCOMP_RET_KILL_PROCESS)
        .Label("allow")
        .Return(SECCOMP_RET_ALLOW)
        .Label("refuse")
        .Return(FailWith(EACCES));
    QVERIFY(Program.Finish());

    // A filter, once installed, stays with the process for good, so only a forked child takes it
    // on.
    const pid_t Child = fork();
    if (Child == 0) {
        const sock_fprog Filter = Program.Filter();
        // no_new_privs lets a process without CAP_SYS_ADMIN install a filter.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &Filter) != 0)
            _exit(10);
        const long Refused = syscall(SYS_getppid);
        // Saved at once: the getpid call below may overwrite errno.
        const int Error = errno;
        const bool Allowed = syscall(SYS_getpid) > 0;
        // Exit 0 only when getppid was refused with EACCES and getpid went through; any other
        // outcome gives 11.
        _exit(Refused == -1 && Error == EACCES && Allowed ? 0 : 11);
    }
    QVERIFY(Child > 0);
    int Status = 0;
    QCOMPARE(waitpid(Child, &Status, 0), Child);
    // A child killed by the filter ends on a signal and never reaches an exit code.
    QVERIFY2(WIFEXITED(Status), "the filter killed the child");
    QCOMPARE(WEXITSTATUS(Status), 0);
}

// No QApplication is needed: the tests use no events or widgets.
QTEST_APPLESS_MAIN(TestSeccompProgram)
#include "test_seccomp_program.moc"
