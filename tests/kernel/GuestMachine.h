#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// A small PC emulated by QEMU without hardware acceleration, booting this machine's own Debian
// kernel from an initramfs, with its parallel port at 0x378 and its serial console on QEMU's
// standard output.
struct TGuestMachine {
    QString Emulator;
    QString Kernel;
    QString KernelRelease; // as in the kernel's file name: "6.1.0-58-amd64"
};

// Finds the emulator and the newest installed kernel; on failure says what is missing.
bool FindGuestMachine(TGuestMachine& Machine, QString& Missing);

// One boot of the guest: started at once, then waited for.
class TGuestBoot
{
public:
    // KernelOptions are added to the kernel command line.
    TGuestBoot(const TGuestMachine& Machine, const QString& Initramfs,
               const QString& KernelOptions);
    ~TGuestBoot();
    TGuestBoot(const TGuestBoot&) = delete;
    TGuestBoot& operator=(const TGuestBoot&) = delete;

    // Waits until the guest has powered itself off or Seconds have passed since the start, when
    // QEMU is ended. Returns whether the guest ended by itself.
    bool Finish(int Seconds);

    const QByteArray& Console() const { return Console_; }
    QString Failure() const { return Failure_; }

private:
    QProcess Qemu_;
    QElapsedTimer Clock_;
    QByteArray Console_;
    QString Failure_;
};
