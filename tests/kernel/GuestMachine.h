#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <initializer_list>

// A small PC emulated by QEMU without hardware acceleration, booting this machine's own Debian
// kernel from an initramfs, with its parallel port at 0x378 and its serial console on QEMU's
// standard output.
struct TGuestMachine {
    QString Emulator;
    QString Kernel;
    QString Image;         // the kernel's image as installed, its own set-up code included
    QString KernelRelease; // as in the kernel's file name: "6.1.0-58-amd64"
    bool Unpacked = false; // Kernel is the image's payload, started at its PVH entry
};

// Finds the emulator and the newest installed kernel; on failure says what is missing.
bool FindGuestMachine(TGuestMachine& Machine, QString& Missing);

// The first of the tools that build the guest's initramfs (busybox, cpio, setcap) this machine
// lacks, said as a reason to skip; empty when it has them all.
QString MissingInitramfsTool();

// Has the script unpack the kernel image into Output and, where it can, boots the guest from
// that: the same kernel, without the time its own decompressor takes under emulation.
void UnpackKernel(TGuestMachine& Machine, const QString& Script, const QString& Output);

// What a boot adds to the plain machine.
struct TGuestSetup {
    QString KernelOptions; // added to the kernel command line
    // A screen of 1024 x 768 at 24 bits a pixel: the image as installed boots, since only its
    // real-mode set-up code sets the graphics mode that vga= asks for.
    bool Screen = false;
    // QEMU's monitor on a local socket at this path; none when empty.
    QString Monitor;
    // QEMU's parallel ports: by default one at 0x378 with nothing on it.
    QStringList Ports{"-parallel", "null"};
    // A program that starts QEMU itself, given QEMU's command line after its own arguments.
    QStringList Wrapper;
    // Processors the guest has, each a thread of QEMU's of its own.
    int Processors = 1;
};

// One boot of the guest: started at once, then followed until it ends (see FinishBoots).
class TGuestBoot
{
public:
    // KernelOptions are added to the kernel command line.
    TGuestBoot(const TGuestMachine& Machine, const QString& Initramfs,
               const QString& KernelOptions);
    TGuestBoot(const TGuestMachine& Machine, const QString& Initramfs, const TGuestSetup& Setup);
    ~TGuestBoot();
    TGuestBoot(const TGuestBoot&) = delete;
    TGuestBoot& operator=(const TGuestBoot&) = delete;

    // Takes what the guest printed, waiting up to Ms for more; false once QEMU has ended.
    bool Follow(int Ms);
    // Follows until the guest has printed Text, for up to Ms; false if it did not.
    bool WaitFor(const QByteArray& Text, int Ms);
    // Types one line on the guest's console.
    bool Send(const QByteArray& Line);
    // Ends QEMU if it still runs, and notes why the boot failed, if it did.
    void Stop();

    const QByteArray& Console() const { return Console_; }
    // Wall-clock seconds from QEMU's start to the guest's first row, from /init; -1 without one.
    double SecondsToInit() const { return SecondsToInit_; }
    // Wall-clock seconds from QEMU's start to its end, as far as followed.
    double SecondsToEnd() const { return SecondsToEnd_; }
    // Empty when the guest powered itself off and QEMU ended normally.
    QString Failure() const { return Failure_; }

private:
    // Ends QEMU, or the program it runs under, if still running.
    void End();

    QProcess Qemu_;
    QElapsedTimer Clock_;
    QByteArray Console_;
    double SecondsToInit_ = -1;
    double SecondsToEnd_ = -1;
    QString Failure_;
};

// Follows the boots side by side until each has ended by itself or Seconds have passed since
// they started, and then stops them.
void FinishBoots(std::initializer_list<TGuestBoot*> Boots, int Seconds);

