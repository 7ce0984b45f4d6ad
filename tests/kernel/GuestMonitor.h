#pragma once

#include <QByteArray>
#include <QImage>
#include <QLocalSocket>
#include <QString>

// QEMU's human monitor on a local socket: the guest's screen as a picture and keys for its
// PS/2 keyboard, as a person at the machine would see and type.
class TGuestMonitor
{
public:
    // Connects to the socket QEMU serves, waiting up to Ms for it to appear.
    bool Connect(const QString& Socket, int Ms);
    // Runs one command and returns what the monitor answered, once it prompts again; empty
    // when it did not within Ms.
    QByteArray Command(const QByteArray& Line, int Ms = 10000);
    // The guest's screen as QEMU draws it, through a PPM file at Path; null when it failed.
    QImage Screen(const QString& Path);
    // One key or chord in QEMU's names: "alt-p", "s", "tab", "spc".
    bool Key(const QByteArray& Name);

private:
    // Reads until the monitor's prompt; what came before it.
    QByteArray UntilPrompt(int Ms);

    QLocalSocket Socket_;
};
