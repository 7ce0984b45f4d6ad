#include "GuestMachine.h"

#include <QCollator>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace
{

// Memory of the guest, in MiB: the initramfs (about 90 MiB unpacked) and two Qt processes.
constexpr int GuestMemoryMiB = 512;

} // namespace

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
    std::sort(Kernels.begin(), Kernels.end(), Versions);
    Machine.Kernel = "/boot/" + Kernels.last();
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
    if (Unpack.waitForFinished(60000) && Unpack.exitStatus() == QProcess::NormalExit &&
        Unpack.exitCode() == 0) {
        Machine.Kernel = Output;
        Machine.Unpacked = true;
    }
}

TGuestBoot::TGuestBoot(const TGuestMachine& Machine, const QString& Initramfs,
                       const QString& KernelOptions)
{
    // panic=-1 and -no-reboot: a guest that fails ends QEMU instead of booting again.
    const QString CommandLine = "console=ttyS0 quiet panic=-1 " + KernelOptions;
    Qemu_.setProcessChannelMode(QProcess::MergedChannels);
    Clock_.start();
    Qemu_.start(Machine.Emulator, {"-machine",   "pc",       "-accel",
                                   "tcg",        "-m",       QString::number(GuestMemoryMiB),
                                   "-smp",       "1",        "-display",
                                   "none",       "-monitor", "none",
                                   "-serial",    "stdio",    "-parallel",
                                   "null",       "-nic",     "none",
                                   "-no-reboot", "-kernel",  Machine.Kernel,
                                   "-initrd",    Initramfs,  "-append",
                                   CommandLine});
}

TGuestBoot::~TGuestBoot()
{
    if (Qemu_.state() != QProcess::NotRunning) {
        Qemu_.kill();
        Qemu_.waitForFinished();
    }
}

bool TGuestBoot::Follow(int Ms)
{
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

void TGuestBoot::Stop()
{
    if (Qemu_.state() != QProcess::NotRunning) {
        Qemu_.kill();
        Qemu_.waitForFinished();
        Failure_ = QString("the guest did not power off within %1 s").arg(Clock_.elapsed() / 1000);
    } else if (Qemu_.error() == QProcess::FailedToStart ||
               Qemu_.exitStatus() != QProcess::NormalExit || Qemu_.exitCode() != 0) {
        Failure_ =
            QString("QEMU ended with code %1: %2").arg(Qemu_.exitCode()).arg(Qemu_.errorString());
    }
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
    for (TGuestBoot* Boot : Boots)
        Boot->Stop();
}
