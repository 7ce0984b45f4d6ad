/*
 * Runs GNOME Shell nested as a Wayland compositor on the test's X server, then reads and drives
 * its windows through JavaScript sent to the shell's Eval method. Start writes a keyfile of
 * settings and a small extension into a temporary folder that also serves as home and runtime
 * directory. It then starts a private system bus and session bus, launches the shell, and polls
 * until scripts evaluate, XWayland's display is known and the overview is closed. Reported, Focus
 * and RequestClose all go through Evaluate, which needs the session bus address StartBuses
 * records, so they work only after Start succeeds.
 */
#include "GnomeShell.h"

#include "HelperPrograms.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

#include <sys/stat.h>

namespace
{

constexpr int StartPatienceMs = 30000; // the shell starting on a busy machine
constexpr int CallPatienceMs = 15000;
constexpr int PollMs = 20;

// WriteSettings uses this as the extension's folder name, as the uuid in its metadata.json and as
// the entry in enabled-extensions, so all three agree.
const char* const ExtensionName = "padloom-test@padloom.invalid";

// The extension lets the test's own bus evaluate scripts in the shell, as its looking glass does.
const char* const Extension = "function init() {}\n"
                              "function enable() { global.context.unsafe_mode = true; }\n"
                              "function disable() {}\n";

// StartBuses writes this to system-bus.conf for dbus-daemon. It describes a system bus on a socket
// under /tmp whose policy lets any user own any name and send or receive anything.
const char* const SystemBus =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// One line per top-level or popup window, its fields parted by tabs: the shell's number for it,
// title, frame, parent's number, whether it has the keyboard, whether a popup; from the bottom of
// the stack to its top.
const char* const ListWindows = R"(
const Meta = imports.gi.Meta;
const T = Meta.WindowType;
const rect = r => [r.x, r.y, r.width, r.height].join(" ");
const popups = [T.DROPDOWN_MENU, T.POPUP_MENU, T.COMBO, T.MENU];
const kept = [T.NORMAL, T.DIALOG, T.MODAL_DIALOG, T.UTILITY].concat(popups);
global.display.sort_windows_by_stacking(global.display.list_all_windows())
    .filter(w => kept.includes(w.get_window_type()) && !w.is_hidden())
    .map(w => [w.get_stable_sequence(), w.get_title(), rect(w.get_frame_rect()),
               w.get_transient_for() ? w.get_transient_for().get_stable_sequence() : 0,
               w.has_focus() ? 1 : 0, popups.includes(w.get_window_type()) ? 1 : 0].join("\t"))
    .join("\n")
)";

// Missing parent folders are made first, so deep paths in the temporary folder need no earlier
// setup. The result is true only when the file opened and every byte was written.
bool WriteFile(const QString& Path, const QByteArray& Text)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Text) == Text.size();
}

// The script that finds the window the shell numbers so.
QString WindowNumbered(TWindowSystem::TWindow Window)
{
    // The number goes in as digits. With no window of that sequence, find yields undefined, the
    // method the caller appends then throws, and Evaluate reports the call as failed.
    return "global.display.list_all_windows().find(w => w.get_stable_sequence() == " +
           QString::number(Window) + ")";
}

} // namespace

TGnomeShell::~TGnomeShell()
{
    EndEach({&Process_, &SessionBus_, &SystemBus_});
}

// An empty address from either bus counts as failure. Start later reads back the environment set
// here and adds to it, so this must run before the shell's own variables are inserted.
bool TGnomeShell::StartBuses(QString& Error)
{
    // The shell asks the system bus for accounts, power and the network; an empty one of its
    // own answers that none is there.
    const QString Config = Folder_.filePath("system-bus.conf");
    if (!WriteFile(Config, SystemBus)) {
        Error = "cannot write the system bus's settings";
        return false;
    }
    const QString SystemAddress = StartOwnBus(SystemBus_, {"--config-file=" + Config});
    SessionAddress_ = StartOwnBus(SessionBus_);
    if (SystemAddress.isEmpty() || SessionAddress_.isEmpty()) {
        Error = "dbus-daemon did not start";
        return false;
    }
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DBUS_SYSTEM_BUS_ADDRESS", SystemAddress);
    Environment.insert("DBUS_SESSION_BUS_ADDRESS", SessionAddress_);
    Process_.setProcessEnvironment(Environment);
    return true;
}

bool TGnomeShell::WriteSettings(QString& Error)
{
    // Settings of its own in a file, the test's extension enabled, no welcome tour.
    const QString Settings = "[org/gnome/shell]\n"
                             "enabled-extensions=['" +
                             QString(ExtensionName) +
                             "']\n"
                             "welcome-dialog-last-shown-version='999'\n";
    // The extension lives under the folder's data subfolder, which Start makes XDG_DATA_HOME. The
    // keyfile goes under XDG_CONFIG_HOME for the keyfile settings backend Start selects.
    const QString Own = Folder_.filePath("data/gnome-shell/extensions/") + ExtensionName;
    const QByteArray Metadata = "{\"uuid\": \"" + QByteArray(ExtensionName) +
                                "\", \"name\": \"Padloom's tests\", \"description\": \"Lets the "
                                "tests read the windows\", \"shell-version\": [\"43\"]}\n";
    if (!WriteFile(Folder_.filePath("config/glib-2.0/settings/keyfile"), Settings.toUtf8()) ||
        !WriteFile(Own + "/metadata.json", Metadata) ||
        !WriteFile(Own + "/extension.js", Extension)) {
        Error = "cannot write GNOME Shell's settings";
        return false;
    }
    return true;
}

// Shown's address is kept, so it must outlive this object. An invalid temporary folder fails with
// Error left as it was.
bool TGnomeShell::Start(const QString& Name, const TXDisplay& Shown, QString& Error)
{
    Name_ = Name;
    Shown_ = &Shown;
    if (!Folder_.isValid() || !WriteSettings(Error) || !StartBuses(Error))
        return false;
    QProcessEnvironment Environment = Process_.processEnvironment();
    Environment.insert("DISPLAY", Name);
    Environment.insert("XDG_RUNTIME_DIR", Folder_.path());
    Environment.insert("HOME", Folder_.path());
    Environment.insert("XDG_CONFIG_HOME", Folder_.filePath("config"));
    Environment.insert("XDG_DATA_HOME", Folder_.filePath("data"));
    Environment.insert("XDG_CACHE_HOME", Folder_.filePath("cache"));
    Environment.insert("GSETTINGS_BACKEND", "keyfile");
    Environment.insert("NO_AT_BRIDGE", "1");
    // The shell's dummy monitor takes the X screen's size: 1280 by 800 gives "1280x800".
    const QSize Size = Shown.ScreenSize();
    Environment.insert("MUTTER_DEBUG_DUMMY_MODE_SPECS",
                       QString("%1x%2").arg(Size.width()).arg(Size.height()));
    for (const char* Variable : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        Environment.remove(Variable);
    Process_.setProcessEnvironment(Environment);
    Process_.setProcessChannelMode(QProcess::MergedChannels);
    const QString Log = Folder_.filePath("gnome-shell.log");
    Process_.setStandardOutputFile(Log);
    EndWithParent(Process_);
    // The socket name is taken within XDG_RUNTIME_DIR, the temporary folder, which is where
    // WaylandDisplay looks for it.
    Process_.start("gnome-shell", {"--nested", "--wayland", "--wayland-display", SocketName});
    // Ready once it evaluates scripts and its XWayland runs; the overview it opens at start
    // closed, and no notification's banner over the windows.
    const QDeadlineTimer Deadline(StartPatienceMs);
    for (;;) {
        QThread::msleep(PollMs);
        if (Deadline.hasExpired() || Process_.state() == QProcess::NotRunning) {
            Error = "GNOME Shell did not start; see " + Log;
            Folder_.setAutoRemove(false);
            return false;
        }
        bool Ok = false;
        // Ok tells a failed call apart from an empty answer. While DISPLAY inside the shell is
        // empty, XWayland does not count as running.
        XDisplay_ = Evaluate("imports.gi.GLib.getenv('DISPLAY') || ''", &Ok);
        if (!Ok || XDisplay_.isEmpty() ||
            Evaluate("imports.ui.main.layoutManager._startingUp ? 'no' : 'yes'") != "yes")
            continue;
        // The hide and the banner block are sent again on each pass until a separate check sees
        // the overview closed; this call's own answer is ignored.
        Evaluate("const Main = imports.ui.main; Main.overview.hide(); "
                 "Main.messageTray.bannerBlocked = true; Main.overview.visible ? 'no' : 'yes'");
        if (Evaluate("imports.ui.main.overview.visible ? 'no' : 'yes'") == "yes")
            break;
    }
    // Programs started as another user reach the compositor too, and XWayland.
    chmod(QFile::encodeName(Folder_.path()).constData(), 0755);
    chmod(QFile::encodeName(WaylandDisplay()).constData(), 0777);
    // The XWayland authority file is hidden, hence QDir::Hidden. The first match is used, and with
    // none XAUTHORITY stays unset.
    const QStringList Auth =
        QDir(Folder_.path()).entryList({".mutter-Xwaylandauth.*"}, QDir::Files | QDir::Hidden);
    if (!Auth.isEmpty())
        qputenv("XAUTHORITY", QFile::encodeName(Folder_.filePath(Auth.front())));
    // Any local account: the test's own connections and the programs' alike.
    const bool Opened = RunTool(XDisplay_, "xhost", {"+local:"});
    qunsetenv("XAUTHORITY");
    if (!Opened) {
        Error = "xhost could not let the unprivileged account into GNOME's XWayland";
        return false;
    }
    return true;
}

// The connection name includes the folder path, so each instance has its own connection and later
// calls reuse it. Eval replies with a success flag and the value as JSON. Wrapping that in
// brackets lets fromJson parse a bare value: the reply "yes" with its quotes becomes ["yes"],
// giving yes. A value that is not a string comes back empty.
QString TGnomeShell::Evaluate(const QString& Script, bool* Ok) const
{
    QDBusConnection Bus =
        QDBusConnection::connectToBus(SessionAddress_, "gnome-shell-" + Folder_.path());
    QDBusMessage Message = QDBusMessage::createMethodCall("org.gnome.Shell", "/org/gnome/Shell",
                                                          "org.gnome.Shell", "Eval");
    Message.setArguments({Script});
    const QDBusMessage Reply = Bus.call(Message, QDBus::Block, CallPatienceMs);
    const bool Done = Reply.type() == QDBusMessage::ReplyMessage && Reply.arguments().size() == 2 &&
                      Reply.arguments()[0].toBool();
    if (Ok)
        *Ok = Done;
    if (!Done)
        return {};
    // The value comes as JSON.
    const QJsonDocument Value =
        QJsonDocument::fromJson("[" + Reply.arguments()[1].toString().toUtf8() + "]");
    return Value.array().at(0).toString();
}

std::vector<TReportingCompositor::TReported> TGnomeShell::Reported() const
{
    std::vector<TReported> Found;
    // A failed evaluation yields an empty string and so no windows. The order stays bottom to top
    // as the script lists them, and windows with an empty frame are left out.
    for (const QString& Line : Evaluate(ListWindows).split('\n', Qt::SkipEmptyParts)) {
        const QStringList Fields = Line.split('\t');
        // A title holding a tab gives more than six fields, and such a line is skipped.
        if (Fields.size() != 6)
            continue;
        TReported Seen;
        Seen.Window.Id = Fields[0].toULong();
        Seen.Window.Name = Fields[1];
        Seen.Window.Frame = Seen.Window.Rect = RectFrom(Fields[2]);
        Seen.Parent = Fields[3].toULong();
        Seen.Focused = Fields[4] == "1";
        Seen.Popup = Fields[5] == "1";
        if (!Seen.Window.Frame.isEmpty())
            Found.push_back(Seen);
    }
    return Found;
}

void TGnomeShell::Focus(TWindow Window) const
{
    // There is nothing to do when the window already has the keyboard. Otherwise this polls up to
    // CallPatienceMs and returns quietly if the focus never moves.
    if (Focused() == Window)
        return;
    // The closing '' makes the script's value an empty string, which the Eval reply can carry.
    Evaluate(WindowNumbered(Window) + ".activate(global.get_current_time()); ''");
    const QDeadlineTimer Deadline(CallPatienceMs);
    while (Focused() != Window && !Deadline.hasExpired())
        QThread::msleep(PollMs);
}

void TGnomeShell::RequestClose(TWindow Window) const
{
    Evaluate(WindowNumbered(Window) + ".delete(global.get_current_time()); ''");
}
