/*
 * Finds QEMU and a host kernel, boots that kernel with a given initramfs under QEMU, and collects
 * the guest's serial console. FindGuestMachine fills a TGuestMachine, UnpackKernel may then swap
 * its Kernel for an unpacked copy, and each TGuestBoot starts QEMU from that machine in its
 * constructor. The console is read only through Follow, which WaitFor and FinishBoots call in
 * short slices. Stop then records why a run did not end cleanly, and End, which also runs on
 * destruction, asks QEMU to terminate before killing it.
 */
#include "GuestMachine.h"

#include <QCollator>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

namespace
{

// Memory of the guest, in MiB: the initramfs (about 90 MiB unpacked) and two Qt processes.
constexpr int GuestMemoryMiB = 512;
// How long QEMU, or the program it runs under, may take to end when asked, in ms.
constexpr int EndPatienceMs = 5000;

} // namespace

// Returns a message for the first of busybox, cpio and setcap found neither on PATH nor in
// /usr/sbin or /sbin, checked in that order; empty when all three are found.
QString MissingInitramfsTool()
{
    const QStringList Sbin{"/usr/sbin", "/sbin"};
    for (const char* Tool : {"busybox", "cpio", "setcap"})
        if (QStandardPaths::findExecutable(Tool).isEmpty() &&
            QStandardPaths::findExecutable(Tool, Sbin).isEmpty())
            return QString(Tool) + " is not installed; scripts/setup --all installs it";
    return {};
}

bool FindGuestMachine(TGuestMachine& Machine, QString& Missing)
{
    Machine.Emulator = QStandardPaths::findExecutable("qemu-system-x86_64");
    if (Machine.Emulator.isEmpty()) {
        Missing = "qemu-system-x86_64 is not installed (Debian package qemu-system-x86)";
        return false;
    }
    QStringList Kernels = QDir("/boot").entryList({"vmlinuz-*"}, QDir::Files);
    if (Kernels.isEmpty()) {
        Missing = "no kernel in /boot (Debian package linux-image-amd64)";
        return false;
    }
    QCollator Versions;
    Versions.setNumericMode(true);
    // Numeric collation puts "vmlinuz-6.1.0-10-amd64" after "vmlinuz-6.1.0-9-amd64", where plain
    // string order would put it first, so last() is the newest release and KernelRelease becomes
    // "6.1.0-10-amd64".
    std::sort(Kernels.begin(), Kernels.end(), Versions);
    Machine.Kernel = "/boot/" + Kernels.last();
    // Image keeps the file from /boot even after UnpackKernel points Kernel elsewhere.
    Machine.Image = Machine.Kernel;
    Machine.KernelRelease = Kernels.last().mid(QString("vmlinuz-").size());
    if (!QFileInfo(Machine.Kernel).isReadable()) {
        Missing = Machine.Kernel + " is not readable by this user";
        return false;
    }
    return true;
}

void UnpackKernel(TGuestMachine& Machine, const QString& Script, const QString& Output)
{
    QProcess Unpack;
    Unpack.start("bash", {Script, Machine.Kernel, Output});
    // On failure, or a run longer than 60 s, Machine keeps the packed kernel and Unpacked is left
    // as it was.
    if (Unpack.waitForFinished(60000) && Unpack.exitStatus() == QProcess::NormalExit &&
        Unpack.exitCode() == 0) {
        Machine.Kernel = Output;
        Machine.Unpacked = true;
    }
}

TGuestBoot::TGuestBoot(const TGuestMachine& Machine, const QString& Initramfs,
                       const QString& KernelOptions)
    : TGuestBoot(Machine, Initramfs, [&KernelOptions] {
          TGuestSetup Setup;
          Setup.KernelOptions = KernelOptions;
          return Setup;
      }())
{
}

TGuestBoot::TGuestBoot(const TGuestMachine& Machine, const QString& Initramfs,
                       const TGuestSetup& Setup)
{
    // panic=-1 and -no-reboot: a guest that fails ends QEMU instead of booting again.
    QString CommandLine = "console=ttyS0 quiet panic=-1 " + Setup.KernelOptions;
    // VESA mode 0x318: 1024 x 768 at 24 bits a pixel; no text cursor blinking on it.
    if (Setup.Screen)
        CommandLine += " vga=0x318 vt.global_cursor_default=0";
    QStringList Arguments{
        "-machine", "pc",
        "-accel",   "tcg",
        "-m",       QString::number(GuestMemoryMiB),
        "-smp",     QString::number(Setup.Processors),
        "-display", "none",
        "-monitor", Setup.Monitor.isEmpty() ? "none" : "unix:" + Setup.Monitor + ",server,nowait",
        "-serial",  "stdio"};
    Arguments += Setup.Ports;
    Arguments += {"-nic", "none", "-no-reboot"};
    // With Screen the guest boots Image, the file from /boot, and not a possibly unpacked Kernel.
    Arguments += {"-kernel", Setup.Screen ? Machine.Image : Machine.Kernel};
    Arguments += {"-initrd", Initramfs, "-append", CommandLine};
    Qemu_.setProcessChannelMode(QProcess::MergedChannels);
    // A test that is killed takes QEMU, or the cable that ends QEMU, with it.
    Qemu_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    Clock_.start();
    // Under a wrapper, its first entry is the program started, and QEMU's path and arguments
    // follow the wrapper's own arguments, so the wrapper starts QEMU itself.
    if (Setup.Wrapper.isEmpty())
        Qemu_.start(Machine.Emulator, Arguments);
    else
        Qemu_.start(Setup.Wrapper.first(),
                    Setup.Wrapper.mid(1) + QStringList{Machine.Emulator} + Arguments);
}

TGuestBoot::~TGuestBoot()
{
    End();
}

void TGuestBoot::End()
{
    if (Qemu_.state() == QProcess::NotRunning)
        return;
    // Asked first, so that a program QEMU runs under can end it and say what it saw.
    Qemu_.terminate();
    if (!Qemu_.waitForFinished(EndPatienceMs)) {
        Qemu_.kill();
        Qemu_.waitForFinished();
    }
}

bool TGuestBoot::Follow(int Ms)
{
    // Output is read after the wait even when QEMU has just ended, so its last lines are kept. The
    // first "@row|" and the first time QEMU is seen stopped each fix their timing once. Returns
    // true only while QEMU still runs.
    const bool Running = Qemu_.state() != QProcess::NotRunning;
    if (Running)
        Qemu_.waitForReadyRead(Ms);
    Console_ += Qemu_.readAll();
    if (SecondsToInit_ < 0 && Console_.contains("@row|"))
        SecondsToInit_ = Clock_.elapsed() / 1000.0;
    if (Qemu_.state() != QProcess::NotRunning)
        return true;
    if (SecondsToEnd_ < 0)
        SecondsToEnd_ = Clock_.elapsed() / 1000.0;
    return false;
}

bool TGuestBoot::WaitFor(const QByteArray& Text, int Ms)
{
    const QDeadlineTimer Deadline(Ms);
    // Waits in slices of at most 50 ms, stopping early once QEMU ends; the result is whether Text
    // appeared by then.
    while (!Console_.contains(Text) && !Deadline.hasExpired())
        if (!Follow(static_cast<int>(std::min<qint64>(Deadline.remainingTime(), 50))))
            break;
    return Console_.contains(Text);
}

bool TGuestBoot::Send(const QByteArray& Line)
{
    // QEMU's serial port is its stdio, so the line reaches the guest's console input.
    return Qemu_.write(Line + '\n') == Line.size() + 1 && Qemu_.waitForBytesWritten(1000);
}

void TGuestBoot::Stop()
{
    if (Qemu_.state() != QProcess::NotRunning) {
        // The seconds are counted from the moment QEMU was started.
        End();
        Failure_ = QString("the guest did not power off within %1 s").arg(Clock_.elapsed() / 1000);
    } else if (Qemu_.error() == QProcess::FailedToStart ||
               Qemu_.exitStatus() != QProcess::NormalExit || Qemu_.exitCode() != 0) {
        Failure_ =
            QString("QEMU ended with code %1: %2").arg(Qemu_.exitCode()).arg(Qemu_.errorString());
    }
    // Picks up output written between the last Follow and the end.
    Console_ += Qemu_.readAll();
}

void FinishBoots(std::initializer_list<TGuestBoot*> Boots, int Seconds)
{
    const QDeadlineTimer Deadline(Seconds * 1000);
    // Short waits on each in turn, so that neither's output waits for the other's end.
    constexpr int SliceMs = 50;
    for (bool Running = true; Running && !Deadline.hasExpired();) {
        Running = false;
        for (TGuestBoot* Boot : Boots)
            Running = Boot->Follow(SliceMs) || Running;
    }
    // Stop runs on each boot whether or not the deadline passed.
    for (TGuestBoot* Boot : Boots)
        Boot->Stop();
}
