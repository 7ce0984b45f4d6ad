/*
 * Talks to QEMU's human monitor over a local socket. Connect retries until QEMU has made the
 * socket, then reads the greeting up to the first prompt. Command writes one line and reads back
 * until the next prompt, and Screen and Key are built on Command. Every read ends at "(qemu) ", so
 * the socket stays in step only while each answer is read in full before the next command.
 */
#include "GuestMonitor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace
{

const QByteArray Prompt = "(qemu) ";
// Between tries to reach a socket QEMU has not made yet, in ms.
constexpr int RetryMs = 20;

} // namespace

bool TGuestMonitor::Connect(const QString& Socket, int Ms)
{
    const QDeadlineTimer Deadline(Ms);
    while (!Deadline.hasExpired()) {
        Socket_.connectToServer(Socket);
        if (Socket_.waitForConnected(RetryMs))
            return !UntilPrompt(static_cast<int>(Deadline.remainingTime())).isNull();
        Socket_.abort();
        QThread::msleep(RetryMs);
    }
    return false;
}

QByteArray TGuestMonitor::UntilPrompt(int Ms)
{
    const QDeadlineTimer Deadline(Ms);
    QByteArray Answer;
    while (!Answer.endsWith(Prompt)) {
        if (Deadline.hasExpired() || Socket_.state() != QLocalSocket::ConnectedState)
            return {};
        if (Socket_.bytesAvailable() == 0)
            Socket_.waitForReadyRead(static_cast<int>(Deadline.remainingTime()));
        Answer += Socket_.readAll();
    }
    Answer.chop(Prompt.size());
    // A null answer means failure, so an empty answer before the prompt is returned as empty but
    // not null.
    return Answer.isNull() ? QByteArray("") : Answer;
}

QByteArray TGuestMonitor::Command(const QByteArray& Line, int Ms)
{
    if (Socket_.write(Line + '\n') < 0 || !Socket_.waitForBytesWritten(Ms))
        return {};
    return UntilPrompt(Ms);
}

QImage TGuestMonitor::Screen(const QString& Path)
{
    // Removed first so that an old picture is never read as this screen.
    QFile::remove(Path);
    if (Command("screendump " + QFile::encodeName(Path)).isNull())
        return {};
    return QImage(Path, "PPM");
}

bool TGuestMonitor::Key(const QByteArray& Name)
{
    const QByteArray Answer = Command("sendkey " + Name);
    // The monitor echoes the command and says nothing more unless it refuses the key.
    const QByteArray Said = Answer.toLower();
    return !Answer.isNull() && !Said.contains("unknown") && !Said.contains("error");
}
