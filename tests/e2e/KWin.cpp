/*
 * Starts kwin_wayland nested on the test's X server, with a private session bus, optional
 * XWayland, and a log file that also carries scripts' output. Scripts are written to files, then
 * loaded, run and unloaded through KWin's Scripting D-Bus interface. Each printed line carries a
 * fresh mark, so RunScript can pick its own lines out of the log up to an end line. Reported turns
 * the listing into TReported sorted by stacking place. KWin's UUIDs get small numbers in Ids_ on
 * first sight, and Focus and RequestClose map those numbers back. Start must succeed first, since
 * Call needs BusAddress_ and RunScript reads Log_.
 */
#include "KWin.h"

#include "HelperPrograms.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

namespace
{

constexpr int StartPatienceMs = 20000;
constexpr int ScriptPatienceMs = 15000; // a script's lines on a busy machine
constexpr int PollMs = 20;

// One line per window, its fields parted by tabs: UUID, title, frame, content, parent's UUID,
// active, place in the stack, popup, smallest and largest size, whether KWin offers to maximise
// and to minimise it.
const char* const ListWindows = R"(
function rect(r) { return [r.x, r.y, r.width, r.height].join(" "); }
function size(s) { return s.width + " " + s.height; }
var all = workspace.clientList();
for (var i = 0; i < all.length; ++i) {
    var w = all[i];
    print([MARK, w.internalId, w.caption, rect(w.frameGeometry), rect(w.bufferGeometry),
           w.transientFor ? w.transientFor.internalId : "-", w.active ? 1 : 0, w.stackingOrder,
           w.popupWindow ? 1 : 0, size(w.minSize), size(w.maxSize), w.maximizable ? 1 : 0,
           w.minimizable ? 1 : 0].join("\t"));
}
)";

// "800 600" gives QSize(800, 600); any other count of parts gives an invalid QSize.
QSize SizeFrom(const QString& Field)
{
    const QStringList Parts = Field.split(' ');
    return Parts.size() == 2 ? QSize(Parts[0].toInt(), Parts[1].toInt()) : QSize();
}

// A quoted JavaScript string of the text.
QString Quoted(const QString& Text)
{
    // Backslashes are doubled before quotes are escaped, else the backslash added before a quote
    // would be doubled too: a"b becomes "a\"b".
    return "\"" + QString(Text).replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

} // namespace

TKWin::~TKWin()
{
    EndEach({&Process_, &Bus_});
}

bool TKWin::StartBus(QString& Error)
{
    BusAddress_ = StartOwnBus(Bus_);
    if (BusAddress_.isEmpty()) {
        Error = "dbus-daemon did not start: " + Bus_.errorString();
        return false;
    }
    return true;
}

// An invalid temporary folder fails with Error left as it was. Shown's address is kept, so it must
// outlive this object.
bool TKWin::Start(const QString& Name, const TXDisplay& Shown, bool XWayland, QString& Error)
{
    Name_ = Name;
    Shown_ = &Shown;
    if (!Folder_.isValid() || !StartBus(Error))
        return false;
    // The installed program carries a file capability the tests' machines may refuse to
    // grant; a copy runs without it, as it needs none nested.
    const QString Program = Folder_.filePath("kwin_wayland");
    if (!QFile::copy("/usr/bin/kwin_wayland", Program)) {
        Error = "cannot copy kwin_wayland";
        return false;
    }
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DISPLAY", Name);
    Environment.insert("XDG_RUNTIME_DIR", Folder_.path());
    Environment.insert("DBUS_SESSION_BUS_ADDRESS", BusAddress_);
    // Debug logging for scripting sends what scripts print into the merged output, which goes to
    // the log RunScript reads.
    Environment.insert("QT_LOGGING_RULES", "kwin_scripting.debug=true");
    // Its settings and caches of its own, fresh for each run.
    Environment.insert("HOME", Folder_.path());
    Environment.insert("XDG_CONFIG_HOME", Folder_.filePath("config"));
    Environment.insert("XDG_CACHE_HOME", Folder_.filePath("cache"));
    for (const char* Variable : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        Environment.remove(Variable);
    Process_.setProcessEnvironment(Environment);
    Process_.setProcessChannelMode(QProcess::MergedChannels);
    const QString LogPath = Folder_.filePath("kwin.log");
    Process_.setStandardOutputFile(LogPath);
    EndWithParent(Process_);
    const QSize Size = Shown.ScreenSize();
    QStringList Arguments{"--x11-display",
                          Name,
                          "--width",
                          QString::number(Size.width()),
                          "--height",
                          QString::number(Size.height()),
                          "--socket",
                          SocketName,
                          "--no-lockscreen",
                          "--no-kactivities",
                          "--no-global-shortcuts"};
    // The program KWin starts once XWayland is up tells where it is.
    const QString Told = Folder_.filePath("xwayland");
    // The teller writes "$DISPLAY $XAUTHORITY" and a newline to Told. The start loop waits for
    // that trailing newline, so a half-written file is never read.
    const QString Teller = Folder_.filePath("tell-xwayland");
    if (XWayland) {
        QFile Script(Teller);
        const QByteArray Text =
            "#!/bin/sh\necho \"$DISPLAY $XAUTHORITY\" > '" + Told.toUtf8() + "'\n";
        if (!Script.open(QIODevice::WriteOnly) || Script.write(Text) < 0 ||
            !Script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            Error = "cannot write the script that tells where XWayland is";
            return false;
        }
        Arguments << "--xwayland" << Teller;
    }
    Process_.start(Program, Arguments);
    // The log is only opened inside the loop, since the file may not exist yet right after start.
    Log_ = std::make_unique<QFile>(LogPath);
    const QDeadlineTimer Deadline(StartPatienceMs);
    for (;;) {
        QThread::msleep(PollMs);
        if (Deadline.hasExpired() || Process_.state() == QProcess::NotRunning) {
            Error = "KWin did not start; see " + LogPath;
            Folder_.setAutoRemove(false);
            return false;
        }
        if (!Log_->isOpen() && !Log_->open(QIODevice::ReadOnly))
            continue;
        if (XWayland) {
            QFile File(Told);
            if (!File.open(QIODevice::ReadOnly) || !File.readAll().endsWith('\n'))
                continue;
        }
        QVariant Answer;
        // Any reply to isScriptLoaded shows the Scripting interface is up; the answer itself is
        // not used.
        if (Call("/Scripting", "org.kde.kwin.Scripting", "isScriptLoaded", {"none"}, &Answer))
            break;
    }
    // Programs started as another user reach the compositor too, and XWayland.
    chmod(QFile::encodeName(Folder_.path()).constData(), 0755);
    chmod(QFile::encodeName(WaylandDisplay()).constData(), 0777);
    if (XWayland) {
        QFile File(Told);
        File.open(QIODevice::ReadOnly);
        // A line such as ":1 <path>" gives XDisplay_ ":1" and that path as XAUTHORITY for xhost. A
        // missing part comes back empty.
        const QStringList Where = QString::fromLocal8Bit(File.readAll()).trimmed().split(' ');
        XDisplay_ = Where.value(0);
        qputenv("XAUTHORITY", Where.value(1).toLocal8Bit());
        // Any local account: the test's own connections and the programs' alike.
        const bool Opened = RunTool(XDisplay_, "xhost", {"+local:"});
        qunsetenv("XAUTHORITY");
        if (!Opened) {
            Error = "xhost could not let the unprivileged account into KWin's XWayland";
            return false;
        }
    }
    return true;
}

// The connection name includes the folder path, so each instance keeps its own connection and
// later calls reuse it. An error reply or a timeout after ScriptPatienceMs gives false, and the
// first reply argument is the answer.
bool TKWin::Call(const QString& Path, const QString& Interface, const QString& Method,
                 const QVariantList& Arguments, QVariant* Answer) const
{
    QDBusConnection Bus = QDBusConnection::connectToBus(BusAddress_, "kwin-" + Folder_.path());
    QDBusMessage Message = QDBusMessage::createMethodCall("org.kde.KWin", Path, Interface, Method);
    Message.setArguments(Arguments);
    const QDBusMessage Reply = Bus.call(Message, QDBus::Block, ScriptPatienceMs);
    if (Reply.type() != QDBusMessage::ReplyMessage)
        return false;
    if (Answer)
        *Answer = Reply.arguments().value(0);
    return true;
}

QStringList TKWin::RunScript(const QString& Source) const
{
    // Each run gets a new mark, such as padloom-3. Lines left in the log by earlier scripts carry
    // other marks and are ignored, and the script's last print, "padloom-3\tend", ends the read.
    const QString Mark = "padloom-" + QString::number(++Scripts_);
    const QString Path = Folder_.filePath(Mark + ".js");
    QFile Script(Path);
    if (!Script.open(QIODevice::WriteOnly))
        return {};
    Script.write(
        ("var MARK = " + Quoted(Mark) + ";\n" + Source + "\nprint(MARK + \"\\tend\");\n").toUtf8());
    Script.close();
    QVariant Id;
    if (!Call("/Scripting", "org.kde.kwin.Scripting", "loadScript", {Path, Mark}, &Id))
        return {};
    // The script's object path is "/" and the number loadScript returned: 4 gives "/4".
    Call("/" + QString::number(Id.toInt()), "org.kde.kwin.Script", "run", {});
    Call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", {Mark});
    QFile::remove(Path);
    // KWin prints "js: " before each line.
    QStringList Lines;
    QByteArray Unfinished;
    const QDeadlineTimer Deadline(ScriptPatienceMs);
    while (!Deadline.hasExpired()) {
        // Log_ keeps its read position between calls, so reading starts where the last script's
        // left off.
        Unfinished += Log_->readAll();
        qsizetype Start = 0;
        for (qsizetype End; (End = Unfinished.indexOf('\n', Start)) >= 0; Start = End + 1) {
            const QString Line = QString::fromUtf8(Unfinished.mid(Start, End - Start));
            const qsizetype At = Line.indexOf(Mark + "\t");
            if (At < 0)
                continue;
            // "js: padloom-3\t7\tPadloom" gives "7\tPadloom"; everything before the mark is
            // dropped.
            const QString Said = Line.mid(At + Mark.size() + 1);
            if (Said == "end")
                return Lines;
            Lines << Said;
        }
        // Only complete lines are consumed; a partial last line waits for its newline.
        Unfinished.remove(0, Start);
        QThread::msleep(2);
    }
    // On timeout, lines already found are discarded too.
    return {};
}

// "-" stands for no parent and gives 0. Numbers are never removed, so size plus one is always new:
// the first UUID gets 1, the second 2.
TWindowSystem::TWindow TKWin::IdOf(const QString& Uuid) const
{
    if (Uuid == "-")
        return 0;
    const auto Known = Ids_.find(Uuid);
    if (Known != Ids_.end())
        return Known->second;
    const TWindow Id = Ids_.size() + 1;
    Ids_[Uuid] = Id;
    return Id;
}

// This is a linear search. An unknown number gives an empty string, which Focus and RequestClose
// treat as nothing to do.
QString TKWin::UuidOf(TWindow Window) const
{
    for (const auto& [Uuid, Id] : Ids_)
        if (Id == Window)
            return Uuid;
    return {};
}

std::vector<TReportingCompositor::TReported> TKWin::Reported() const
{
    std::vector<std::pair<int, TReported>> Stacked;
    for (const QString& Line : RunScript(ListWindows)) {
        const QStringList Fields = Line.split('\t');
        // The mark was stripped by RunScript, leaving twelve fields. A caption with a tab gives
        // more, and the line is skipped.
        if (Fields.size() != 12)
            continue;
        TReported Seen;
        Seen.Window.Id = IdOf(Fields[0]);
        // KWin tells windows of the same title apart by a number after it: "Padloom <2>".
        static const QRegularExpression Number(" <\\d+>$");
        // "Padloom <2>" becomes "Padloom".
        Seen.Window.Name = QString(Fields[1]).remove(Number);
        Seen.Window.Frame = RectFrom(Fields[2]);
        Seen.Window.Rect = RectFrom(Fields[3]);
        Seen.Parent = IdOf(Fields[4]);
        Seen.Focused = Fields[5] == "1";
        Seen.Popup = Fields[7] == "1";
        Seen.Minimum = SizeFrom(Fields[8]);
        Seen.Maximum = SizeFrom(Fields[9]);
        Seen.Maximisable = Fields[10] == "1";
        Seen.Minimisable = Fields[11] == "1";
        if (!Seen.Window.Frame.isEmpty())
            Stacked.push_back({Fields[6].toInt(), Seen});
    }
    // Windows are ordered by KWin's stacking place, lowest first.
    std::sort(Stacked.begin(), Stacked.end(),
              [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TReported> Found;
    for (const auto& [Place, Seen] : Stacked)
        Found.push_back(Seen);
    return Found;
}

bool TKWin::OffersMaximise(TWindow Window) const
{
    const auto Seen = Find(Window);
    return Seen && Seen->Maximisable;
}

bool TKWin::OffersMinimise(TWindow Window) const
{
    const auto Seen = Find(Window);
    return Seen && Seen->Minimisable;
}

void TKWin::Focus(TWindow Window) const
{
    const QString Uuid = UuidOf(Window);
    if (Uuid.isEmpty() || Focused() == Window)
        return;
    // Setting activeClient makes that window active. Focus then polls until Focused agrees or
    // ScriptPatienceMs passes.
    RunScript("var all = workspace.clientList();\n"
              "for (var i = 0; i < all.length; ++i)\n"
              "    if (all[i].internalId == " +
              Quoted(Uuid) + ") workspace.activeClient = all[i];");
    const QDeadlineTimer Deadline(ScriptPatienceMs);
    while (Focused() != Window && !Deadline.hasExpired())
        QThread::msleep(PollMs);
}

void TKWin::RequestClose(TWindow Window) const
{
    const QString Uuid = UuidOf(Window);
    if (Uuid.isEmpty())
        return;
    RunScript("var all = workspace.clientList();\n"
              "for (var i = 0; i < all.length; ++i)\n"
              "    if (all[i].internalId == " +
              Quoted(Uuid) + ") all[i].closeWindow();");
}
