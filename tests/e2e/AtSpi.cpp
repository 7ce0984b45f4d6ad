#include "AtSpi.h"

#include "VirtualScreen.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

constexpr int StartPatienceMs = 10000;
constexpr int CallPatienceMs = 3000;
constexpr int DeepestTree = 12; // levels below the desktop worth looking at

const char* const AccessibleInterface = "org.a11y.atspi.Accessible";

// A call that waits at most CallPatienceMs for its answer; an error or no answer gives an
// empty list.
QList<QVariant> Call(const QDBusConnection& Bus, const QString& Service, const QString& Path,
                     const QString& Interface, const QString& Method,
                     const QList<QVariant>& Arguments = {})
{
    QDBusMessage Message = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
    Message.setArguments(Arguments);
    const QDBusMessage Reply = Bus.call(Message, QDBus::Block, CallPatienceMs);
    return Reply.type() == QDBusMessage::ReplyMessage ? Reply.arguments() : QList<QVariant>{};
}

QList<QVariant> Call(const QDBusConnection& Bus, const TAtSpiObject& Object, const QString& Method,
                     const QList<QVariant>& Arguments = {})
{
    return Call(Bus, Object.Service, Object.Path, AccessibleInterface, Method, Arguments);
}

// The desktop's session bus, which lets root in besides its own user: run as root, the test
// reads the bus of the unprivileged account the window goes back to.
const char* const SessionWithRoot = R"(<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default">
    <allow user="root"/>
  </policy>
</busconfig>
)";

} // namespace

TDesktopBus::~TDesktopBus()
{
    QDBusConnection::disconnectFromBus(AccessibilityName);
    QDBusConnection::disconnectFromBus("padloom-e2e-session");
    if (Daemon_.state() != QProcess::NotRunning) {
        // The accessibility bus and its registry end when the session bus goes.
        Daemon_.terminate();
        if (!Daemon_.waitForFinished(CallPatienceMs))
            Daemon_.kill();
        Daemon_.waitForFinished();
    }
}

bool TDesktopBus::StartDaemon(QString& Error)
{
    Daemon_.setStandardErrorFile(QProcess::nullDevice());
    // The accessibility bus keeps "a screen reader listens" in the desktop's settings store: one
    // in memory, for this session only, which neither touches the user's settings nor needs a
    // home folder the bus's user may write.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("GSETTINGS_BACKEND", "memory");
    Daemon_.setProcessEnvironment(Environment);
    const QStringList Common{"--nofork", "--nopidfile", "--print-address=1"};
    if (geteuid() != 0) {
        EndWithParent(Daemon_);
        Daemon_.start("dbus-daemon", QStringList{"--session"} + Common);
        return true;
    }
    // Padloom's windows never run as root: run as root, the test starts them as sudo would,
    // and they go back to the unprivileged account. A bus of root's would let no one else in,
    // so the bus and everything it starts, the accessibility bus among them, run as that
    // account too, as on the desktop of its own user.
    const passwd* Nobody = getpwnam("nobody");
    if (!Nobody) {
        Error = "no account named nobody";
        return false;
    }
    if (!Config_.open() || Config_.write(SessionWithRoot) < 0 || !Config_.flush() ||
        !Config_.setPermissions(Config_.permissions() | QFileDevice::ReadOther)) {
        Error = "cannot write the session bus's configuration: " + Config_.errorString();
        return false;
    }
    const uid_t Uid = Nobody->pw_uid;
    const gid_t Gid = Nobody->pw_gid;
    Daemon_.setChildProcessModifier([Uid, Gid] {
        // The ids first: changing them clears the signal for the parent's end.
        if (setgroups(0, nullptr) != 0 || setresgid(Gid, Gid, Gid) != 0 ||
            setresuid(Uid, Uid, Uid) != 0)
            _exit(127);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    Daemon_.start("dbus-daemon", QStringList{"--config-file=" + Config_.fileName()} + Common);
    return true;
}

bool TDesktopBus::Start(QString& Error)
{
    if (!StartDaemon(Error))
        return false;
    // The daemon writes its address on its standard output once it takes connections.
    const QDeadlineTimer Deadline(StartPatienceMs);
    QByteArray Address;
    while (!Address.endsWith('\n')) {
        if (Deadline.hasExpired() || !Daemon_.waitForReadyRead(Deadline.remainingTime())) {
            Error = "dbus-daemon did not start: " + Daemon_.errorString();
            return false;
        }
        Address += Daemon_.readAllStandardOutput();
    }
    Address = Address.trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", Address);
    const QDBusConnection Session =
        QDBusConnection::connectToBus(QString::fromLatin1(Address), "padloom-e2e-session");
    if (!Session.isConnected()) {
        Error = "cannot connect to the session bus: " + Session.lastError().message();
        return false;
    }

    // Asking for the accessibility bus starts it; a screen reader then says it is listening,
    // which is what makes a program offer itself there.
    const QList<QVariant> Reply =
        Call(Session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    if (Reply.isEmpty()) {
        Error = "no accessibility bus came up on the session bus";
        return false;
    }
    Call(Session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
         {QString("org.a11y.Status"), QString("ScreenReaderEnabled"),
          QVariant::fromValue(QDBusVariant(true))});
    const QDBusConnection Bus =
        QDBusConnection::connectToBus(Reply.front().toString(), AccessibilityName);
    if (!Bus.isConnected()) {
        Error = "cannot connect to the accessibility bus: " + Bus.lastError().message();
        return false;
    }
    return true;
}

std::optional<TAtSpiObject> TAtSpiReader::Find(const QString& RoleName, const QString& Name) const
{
    const TAtSpiObject Desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
    return FindBelow(Desktop, RoleName, Name, 0);
}

std::optional<TAtSpiObject> TAtSpiReader::FindBelow(const TAtSpiObject& Object,
                                                    const QString& RoleName, const QString& Name,
                                                    int Depth) const
{
    if (Depth > DeepestTree)
        return std::nullopt;
    for (const TAtSpiObject& Child : Children(Object)) {
        if (this->RoleName(Child) == RoleName && this->Name(Child) == Name)
            return Child;
        if (auto Found = FindBelow(Child, RoleName, Name, Depth + 1))
            return Found;
    }
    return std::nullopt;
}

QList<TAtSpiObject> TAtSpiReader::Children(const TAtSpiObject& Object) const
{
    QList<TAtSpiObject> Children;
    const QList<QVariant> Reply = Call(Bus_, Object, "GetChildren");
    if (Reply.isEmpty())
        return Children;
    // a(so): each child's bus name and object path.
    const auto List = Reply.front().value<QDBusArgument>();
    List.beginArray();
    while (!List.atEnd()) {
        QString Service;
        QDBusObjectPath Path;
        List.beginStructure();
        List >> Service >> Path;
        List.endStructure();
        Children.push_back({Service, Path.path()});
    }
    List.endArray();
    return Children;
}

QString TAtSpiReader::Name(const TAtSpiObject& Object) const
{
    const QList<QVariant> Reply =
        Call(Bus_, Object.Service, Object.Path, "org.freedesktop.DBus.Properties", "Get",
             {QString(AccessibleInterface), QString("Name")});
    return Reply.isEmpty() ? QString() : Reply.front().value<QDBusVariant>().variant().toString();
}

QString TAtSpiReader::RoleName(const TAtSpiObject& Object) const
{
    const QList<QVariant> Reply = Call(Bus_, Object, "GetRoleName");
    return Reply.isEmpty() ? QString() : Reply.front().toString();
}

bool TAtSpiReader::HasState(const TAtSpiObject& Object, TAtSpiState State) const
{
    const QList<QVariant> Reply = Call(Bus_, Object, "GetState");
    if (Reply.isEmpty())
        return false;
    // au: the state bits, 32 to a word.
    const auto Words = qdbus_cast<QList<uint>>(Reply.front());
    const int Word = State / 32;
    return Word < Words.size() && (Words[Word] >> (State % 32) & 1u);
}
