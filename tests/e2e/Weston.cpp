#include "Weston.h"

#include "HelperPrograms.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>

namespace
{

constexpr int StartPatienceMs = 15000;
constexpr int ToolPatienceMs = 15000; // a helper program or debug stream on a busy machine
constexpr int PollMs = 20;
constexpr QRgb Background = 0xff0000ff; // a blue no title bar or control is drawn in
// More than the pointer is wide or high, fewer than any window, in pixels.
constexpr int WiderThanPointer = 48;

const char* const Settings = "[core]\n"
                             "idle-time=0\n"
                             "[shell]\n"
                             "background-color=0xff0000ff\n"
                             "panel-position=none\n"
                             "locking=false\n"
                             "[input-method]\n"
                             "path=\n";

// The spans of indexes whose count is above Least, as [first, last] pairs.
std::vector<std::pair<int, int>> Spans(const std::vector<int>& Counts, int Least)
{
    std::vector<std::pair<int, int>> Found;
    for (int Index = 0; Index < static_cast<int>(Counts.size()); ++Index) {
        if (Counts[Index] <= Least)
            continue;
        if (!Found.empty() && Found.back().second == Index - 1)
            Found.back().second = Index;
        else
            Found.push_back({Index, Index});
    }
    return Found;
}

// A scene-graph line giving a rectangle, "position: (175, 218) -> (981, 709)" or
// "[opaque: (178, 248) -> (978, 706)]": what it gives, and where; Kind empty for another line.
struct TSceneArea {
    QString Kind;
    QRect Area;
};

TSceneArea SceneArea(const QString& Line)
{
    static const QRegularExpression Corners(
        R"(^\s*(position|\[opaque): \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\))");
    const auto Corner = Corners.match(Line);
    if (!Corner.hasMatch())
        return {};
    // The second corner lies just outside.
    return {Corner.captured(1),
            QRect(QPoint(Corner.captured(2).toInt(), Corner.captured(3).toInt()),
                  QPoint(Corner.captured(4).toInt() - 1, Corner.captured(5).toInt() - 1))};
}

} // namespace

TWeston::~TWeston()
{
    if (Dump_.state() != QProcess::NotRunning) {
        Dump_.kill();
        Dump_.waitForFinished();
    }
    if (Process_.state() == QProcess::NotRunning)
        return;
    Process_.terminate();
    if (!Process_.waitForFinished(5000))
        Process_.kill();
    Process_.waitForFinished();
}

bool TWeston::Start(const QString& Name, const TXDisplay& Shown, bool XWayland, QString& Error)
{
    Name_ = Name;
    Shown_ = &Shown;
    QFile Config(Folder_.filePath("weston.ini"));
    if (!Folder_.isValid() || !Config.open(QIODevice::WriteOnly) || Config.write(Settings) < 0) {
        Error = "cannot write Weston's settings";
        return false;
    }
    Config.close();
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DISPLAY", Name);
    Environment.insert("XDG_RUNTIME_DIR", Folder_.path());
    Environment.remove("WAYLAND_DISPLAY");
    Process_.setProcessEnvironment(Environment);
    Process_.setProcessChannelMode(QProcess::MergedChannels);
    const QString Log = Folder_.filePath("weston.log");
    Process_.setStandardOutputFile(Log);
    EndWithParent(Process_);
    const QSize Size = Shown.ScreenSize();
    QStringList Arguments{"--backend=x11-backend.so", "--socket=" + QString(SocketName),
                          "--config=" + Config.fileName(),
                          "--width=" + QString::number(Size.width()),
                          "--height=" + QString::number(Size.height()),
                          // Its debugging interface tells its scene graph and the clients'
                          // protocol.
                          "--debug"};
    if (XWayland)
        Arguments << "--xwayland";
    Process_.start("weston", Arguments);
    // Ready once its desktop shows its background, in a corner where no pointer is, and
    // XWayland, where asked for, has said where it listens.
    const QRegularExpression Listening("xserver listening on display (:[0-9]+)");
    const QDeadlineTimer Deadline(StartPatienceMs);
    for (;;) {
        if (XWayland && XDisplay_.isEmpty()) {
            QFile File(Log);
            if (File.open(QIODevice::ReadOnly))
                XDisplay_ = Listening.match(QString::fromLocal8Bit(File.readAll())).captured(1);
        }
        if ((!XWayland || !XDisplay_.isEmpty()) &&
            Shown.Grab({Size.width() - 1, 0, 1, 1}).pixel(0, 0) == Background)
            break;
        if (Deadline.hasExpired() || Process_.state() == QProcess::NotRunning) {
            Error = "Weston did not start; see " + Log;
            Folder_.setAutoRemove(false);
            return false;
        }
        QThread::msleep(PollMs);
    }
    // Programs started as another user, as Padloom's windows are under a test run as root,
    // reach the compositor too, and XWayland, which lets only its own user in.
    chmod(QFile::encodeName(Folder_.path()).constData(), 0755);
    chmod(QFile::encodeName(WaylandDisplay()).constData(), 0777);
    if (XWayland && !RunTool(XDisplay_, "xhost", {"+si:localuser:nobody"})) {
        Error = "xhost could not let the unprivileged account into XWayland";
        return false;
    }
    return XWayland || StartTrace(Error);
}

void TWeston::AsDebugClient(QProcess& Debug) const
{
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("WAYLAND_DISPLAY", WaylandDisplay());
    Debug.setProcessEnvironment(Environment);
    Debug.setProcessChannelMode(QProcess::SeparateChannels);
    Debug.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(Debug);
}

QByteArray TWeston::DebugOnce(const QString& Stream) const
{
    QProcess Debug;
    AsDebugClient(Debug);
    Debug.start("weston-debug", {Stream});
    if (!Debug.waitForFinished(ToolPatienceMs)) {
        Debug.kill();
        Debug.waitForFinished();
        return {};
    }
    return Debug.readAllStandardOutput();
}

bool TWeston::StartTrace(QString& Error)
{
    const QString Path = Folder_.filePath("proto.txt");
    AsDebugClient(Dump_);
    Dump_.start("weston-debug", {"proto", "-o", Path});
    DumpFile_ = std::make_unique<QFile>(Path);
    // The dump is bound once it shows another client's messages: one asking for the scene.
    const QDeadlineTimer Deadline(StartPatienceMs);
    while (!DumpFile_->isOpen() || DumpFile_->size() == 0) {
        if (Deadline.hasExpired() || Dump_.state() == QProcess::NotRunning) {
            Error = "weston-debug gave no dump of the clients' protocol";
            return false;
        }
        if (!DumpFile_->isOpen())
            DumpFile_->open(QIODevice::ReadOnly);
        DebugOnce("scene-graph");
        QThread::msleep(PollMs);
    }
    return true;
}

void TWeston::ReadTrace() const
{
    if (!DumpFile_ || !DumpFile_->isOpen())
        return;
    Unfinished_ += DumpFile_->readAll();
    qsizetype Start = 0;
    for (qsizetype End; (End = Unfinished_.indexOf('\n', Start)) >= 0; Start = End + 1)
        Trace_.Take(Unfinished_.mid(Start, End - Start));
    Unfinished_.remove(0, Start);
}

std::vector<TWeston::TView> TWeston::Views() const
{
    // "View 0 (role xdg_toplevel, PID 8150, surface ID 15, top-level window 'Padloom' of
    // padloom, 0x56049be17f60):", then "position: (175, 218) -> (981, 709)" and, where the
    // client said so, "[opaque: (178, 248) -> (978, 706)]".
    static const QRegularExpression Heading(
        R"(View \d+ \(role xdg_toplevel, PID (\d+), surface ID (\d+), top-level window '(.*)' of .*, 0x([0-9a-f]+)\):)");
    std::vector<TView> Found;
    bool InToplevel = false;
    for (const QString& Line : QString::fromUtf8(DebugOnce("scene-graph")).split('\n')) {
        if (Line.trimmed().startsWith("View ")) {
            const auto View = Heading.match(Line);
            InToplevel = View.hasMatch();
            if (!InToplevel)
                continue;
            TView Seen;
            Seen.Pid = View.captured(1).toLongLong();
            Seen.Surface = View.captured(2).toUInt();
            Seen.Window.Name = View.captured(3);
            Seen.Window.Id = View.captured(4).toULong(nullptr, 16);
            Found.push_back(Seen);
            continue;
        }
        const TSceneArea Given = SceneArea(Line);
        if (!InToplevel || Given.Kind.isEmpty())
            continue;
        TTopLevel& Window = Found.back().Window;
        if (Given.Kind == "position")
            Window.Frame = Window.Rect = Given.Area;
        else
            Window.Rect = Given.Area;
    }
    std::erase_if(Found, [](const TView& View) { return View.Window.Frame.isEmpty(); });
    // What a program says is opaque may leave out a row or column at the content's edge: the
    // border below and beside the content is as thick as at its left.
    for (TView& View : Found) {
        TTopLevel& Window = View.Window;
        const int Side = Window.Rect.left() - Window.Frame.left();
        Window.Rect = QRect(Window.Rect.topLeft(),
                            QPoint(Window.Frame.right() - Side, Window.Frame.bottom() - Side));
    }
    return Found;
}

std::vector<QRect> TWeston::Popups() const
{
    static const QRegularExpression Heading(R"(^\s*View \d+ \(role xdg_popup,)");
    std::vector<QRect> Found;
    bool InPopup = false;
    for (const QString& Line : QString::fromUtf8(DebugOnce("scene-graph")).split('\n')) {
        if (Line.trimmed().startsWith("View ")) {
            InPopup = Heading.match(Line).hasMatch();
            continue;
        }
        const TSceneArea Given = SceneArea(Line);
        if (InPopup && Given.Kind == "position")
            Found.push_back(Given.Area);
    }
    return Found;
}

std::vector<TWindowSystem::TTopLevel> TWeston::TopLevels() const
{
    std::vector<TTopLevel> Found;
    for (const TView& View : Views())
        Found.push_back(View.Window);
    return Found;
}

std::optional<TWeston::TView> TWeston::View(TWindow Window) const
{
    for (const TView& View : Views())
        if (View.Window.Id == Window)
            return View;
    return std::nullopt;
}

QRect TWeston::Geometry(TWindow Window) const
{
    const auto Found = View(Window);
    return Found ? Found->Window.Rect : QRect();
}

QRect TWeston::Frame(TWindow Window) const
{
    const auto Found = View(Window);
    return Found ? Found->Window.Frame : QRect();
}

std::optional<TWaylandTrace::TToplevel> TWeston::Told(const TView& View) const
{
    ReadTrace();
    return Trace_.Find(View.Surface, View.Window.Name);
}

TWindowSystem::TWindow TWeston::TransientFor(TWindow Window) const
{
    const auto Child = View(Window);
    const auto Toplevel = Child ? Told(*Child) : std::nullopt;
    if (!Toplevel || !Toplevel->ParentSurface)
        return 0;
    for (const TView& View : Views())
        if (View.Pid == Child->Pid && View.Surface == Toplevel->ParentSurface)
            return View.Window.Id;
    return 0;
}

QSize TWeston::MinimumSize(TWindow Window) const
{
    const auto Found = View(Window);
    const auto Toplevel = Found ? Told(*Found) : std::nullopt;
    return Toplevel ? Toplevel->Minimum : QSize();
}

QSize TWeston::MaximumSize(TWindow Window) const
{
    const auto Found = View(Window);
    const auto Toplevel = Found ? Told(*Found) : std::nullopt;
    return Toplevel ? Toplevel->Maximum : QSize();
}

TWindowSystem::TWindow TWeston::Focused() const
{
    ReadTrace();
    const auto Surface = Trace_.Focused();
    const auto Toplevel = Surface ? Trace_.ToplevelOn(*Surface) : std::nullopt;
    if (!Toplevel)
        return 0;
    for (const TView& View : Views())
        if (View.Surface == Toplevel->Surface && View.Window.Name == Toplevel->Title)
            return View.Window.Id;
    return 0;
}

void TWeston::Focus(TWindow Window) const
{
    const auto Found = View(Window);
    if (!Found)
        return;
    // Its program has the keyboard already, in a menu or list it opened, say, which a click
    // elsewhere would close.
    ReadTrace();
    if (Trace_.KeyboardWithClientOf(Found->Surface, Found->Window.Name))
        return;
    const TTopLevel& Shown = Found->Window;
    // The middle of the title bar, over the content.
    Click({Shown.Frame.center().x(), (Shown.Frame.top() + Shown.Rect.top()) / 2});
    const QDeadlineTimer Deadline(ToolPatienceMs);
    while (Focused() != Window && !Deadline.hasExpired())
        QThread::msleep(PollMs);
}

void TWeston::RequestClose(TWindow Window) const
{
    const auto Found = View(Window);
    if (!Found)
        return;
    const QRect Frame = Found->Window.Frame;
    const int Middle = (Frame.top() + Found->Window.Rect.top()) / 2;
    const QImage Row = Grab({Frame.left(), Middle, Frame.width(), 1});
    // The title bar's own colour is that of its middle; the close box is the mark furthest right.
    const QRgb Bar = Row.pixel(Row.width() / 2 - Row.width() / 4, 0);
    for (int X = Row.width() - 1; X >= 0; --X)
        if (qGray(Row.pixel(X, 0)) < qGray(Bar) - 64) {
            Click({Frame.left() + X, Middle});
            return;
        }
}

std::vector<QRect> TWeston::Windows() const
{
    const QImage Shot = Shown_->Grab(QRect({0, 0}, Shown_->ScreenSize()));
    std::vector<int> Rows(Shot.height()), Columns(Shot.width());
    for (int Y = 0; Y < Shot.height(); ++Y)
        for (int X = 0; X < Shot.width(); ++X)
            if (Shot.pixel(X, Y) != Background) {
                ++Rows[Y];
                ++Columns[X];
            }
    // Windows side by side or one above the other each make spans of their own; one over
    // another make one.
    std::vector<QRect> Found;
    for (const auto& [Top, Bottom] : Spans(Rows, WiderThanPointer))
        for (const auto& [Left, Right] : Spans(Columns, WiderThanPointer)) {
            const QRect Box(QPoint(Left, Top), QPoint(Right, Bottom));
            if (Shot.pixel(Box.center()) != Background)
                Found.push_back(Box);
        }
    std::sort(Found.begin(), Found.end(), [](const QRect& A, const QRect& B) {
        return A.width() * A.height() > B.width() * B.height();
    });
    return Found;
}

bool TWeston::PointAt(QPoint At) const
{
    const QRect Whole({0, 0}, Shown_->ScreenSize());
    ReadTrace();
    long long Seen = Trace_.PointerNews();
    if (!RunTool(Name_, "xdotool",
                 {"mousemove", QString::number(Whole.right()), QString::number(Whole.bottom()),
                  "mousemove", "0", "0", "mousemove", QString::number(At.x()),
                  QString::number(At.y())}))
        return false;
    // Right after a window has grown, Weston finds what is under the pointer by the window's
    // old size until it next draws, and tells the background of the motion into the new part.
    // Where its dump shows that, the pointer moves a pixel and back, as a hand would, until
    // the window has it.
    if (DumpFile_) {
        const QDeadlineTimer Deadline(ToolPatienceMs);
        for (ReadTrace(); !Deadline.hasExpired(); ReadTrace()) {
            // Only news of the pointer since the move tells where it is now.
            if (Trace_.PointerNews() == Seen) {
                QThread::msleep(PollMs);
                continue;
            }
            if (Trace_.PointerOnAWindow())
                break;
            Seen = Trace_.PointerNews();
            RunTool(Name_, "xdotool",
                    {"mousemove_relative", "--", "1", "0", "mousemove_relative", "--", "-1", "0"});
        }
    }
    return true;
}

bool TWeston::Click(QPoint At) const
{
    return PointAt(At) && RunTool(Name_, "xdotool", {"click", "1"});
}

bool TWeston::Keys(const QStringList& Keys) const
{
    // As a user types once the window shows active: the program takes the keys only then.
    if (DumpFile_) {
        const QDeadlineTimer Deadline(ToolPatienceMs);
        for (ReadTrace(); !Trace_.FocusedIsActive() && !Deadline.hasExpired(); ReadTrace())
            QThread::msleep(PollMs);
    }
    return RunTool(Name_, "xdotool", QStringList{"key", "--delay", "40"} + Keys);
}
