#include "Weston.h"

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

} // namespace

TWeston::~TWeston()
{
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
                          "--height=" + QString::number(Size.height())};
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
    return true;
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

bool TWeston::Click(QPoint At) const
{
    const QRect Whole({0, 0}, Shown_->ScreenSize());
    return RunTool(Name_, "xdotool",
                   {"mousemove", QString::number(Whole.right()), QString::number(Whole.bottom()),
                    "mousemove", "0", "0", "mousemove", QString::number(At.x()),
                    QString::number(At.y()), "click", "1"});
}

bool TWeston::Keys(const QStringList& Keys) const
{
    return RunTool(Name_, "xdotool", QStringList{"key", "--delay", "40"} + Keys);
}
