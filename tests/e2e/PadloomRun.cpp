#include "PadloomRun.h"

#include "OrdinaryAccount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int StartPatienceMs = 15000;
constexpr int EndPatienceMs = 5000;
constexpr int PollMs = 20;
constexpr int ListPatienceMs = 15000; // a drop-down list showing or going on a busy machine
constexpr int SteadyMs = 300;         // longer than a compositor takes to show a new picture

// Whether Condition came true before the deadline, looked at every PollMs.
template <typename TCondition> bool WaitFor(const QDeadlineTimer& Deadline, TCondition Condition)
{
    while (!Condition()) {
        if (Deadline.hasExpired())
            return false;
        QThread::msleep(PollMs);
    }
    return true;
}

// Where along Row of the window at Main, in its own pixels, a stretch of the panel's top edge
// begins that none of the other windows covers; -1 where none is free. A window manager may
// put a message box over any part of the main window, its left part too.
int UncoveredLeft(const QRect& Main, int Row, const std::vector<TXDisplay::TTopLevel>& Others)
{
    std::vector<int> Lefts{1};
    for (const TXDisplay::TTopLevel& Other : Others) {
        Lefts.push_back(Other.Frame.right() + 1 - Main.left());
        Lefts.push_back(Other.Frame.left() - PanelTopStretch - Main.left());
    }
    for (const int Left : Lefts) {
        // The row above the edge is judged too.
        const QRect Stretch(Main.left() + Left, Main.top() + Row - 1, PanelTopStretch, 2);
        if (Left < 1 || Left + PanelTopStretch > Main.width())
            continue;
        if (std::none_of(Others.begin(), Others.end(), [&](const TXDisplay::TTopLevel& Other) {
                return Other.Frame.intersects(Stretch);
            }))
            return Left;
    }
    return -1;
}

} // namespace

bool ShowsErrorIcon(const QImage& Box)
{
    constexpr int DiscPixels = 100; // far fewer than in the smallest icon drawn
    int Red = 0;
    for (int Y = 0; Y < Box.height(); ++Y)
        for (int X = 0; X < Box.width(); ++X) {
            const QRgb Pixel = Box.pixel(X, Y);
            Red += qRed(Pixel) >= 180 && qGreen(Pixel) <= 90 && qBlue(Pixel) <= 90;
        }
    return Red >= DiscPixels;
}

bool StartOnScreen(QProcess& Tool, TVirtualScreen& Screen, const QTemporaryDir& Folder,
                   const QStringList& Command, const QMap<QString, QString>& Variables,
                   TRoute Route, const QString& WorkingFolder)
{
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    for (const char* Launcher : {"SUDO_UID", "SUDO_GID", "SUDO_USER", "DOAS_USER", "PKEXEC_UID"})
        Environment.remove(Launcher);
    Environment.insert("XDG_RUNTIME_DIR", Folder.path());
    QStringList Line = Command;
    bool AsAccount = false;
    if (const auto Account = OrdinaryAccount()) {
        // The folder is the account's own runtime folder, and its home; what the test put in
        // it, a command pipe, is the account's to open.
        QStringList Owned{Folder.path()};
        for (const QString& Entry :
             QDir(Folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            Owned << Folder.filePath(Entry);
        for (const QString& Path : Owned)
            if (chown(QFile::encodeName(Path).constData(), Account->Uid, Account->Gid) != 0)
                return false;
        if (Route == TRoute::ThroughSudo) {
            // Padloom takes the port as root, then goes back to the user sudo names.
            Environment.insert("SUDO_UID", QString::number(Account->Uid));
            Environment.insert("SUDO_GID", QString::number(Account->Gid));
        } else {
            // The build may lie in a private folder: the account runs copies it can reach.
            const QString Programs = Folder.filePath("programs");
            QDir().mkpath(Programs);
            for (QString& Word : Line)
                if (Word == PADLOOM_VPAD || Word == PADLOOM_PROGRAM)
                    if ((Word = ReachableBy(*Account, Word, Programs)).isEmpty())
                        return false;
            Environment.insert("HOME", Folder.path());
            StartAs(Tool, *Account);
            AsAccount = true;
        }
    }
    QMap<QString, QString> All = Screen.ClientEnvironment();
    All.insert(Variables);
    for (auto Variable = All.begin(); Variable != All.end(); ++Variable)
        if (Variable.value().isEmpty())
            Environment.remove(Variable.key());
        else
            Environment.insert(Variable.key(), Variable.value());
    Tool.setProcessEnvironment(Environment);
    Tool.setWorkingDirectory(WorkingFolder);
    // Into a file, not a pipe: a pipe nobody empties would stop the program once it is full.
    Tool.setProcessChannelMode(QProcess::MergedChannels);
    Tool.setStandardOutputFile(Folder.filePath("output.txt"));
    if (!AsAccount)
        EndWithParent(Tool);
    Tool.start(Line.first(), Line.mid(1));
    return Tool.waitForStarted(StartPatienceMs);
}

bool StartVirtualPad(QProcess& Tool, TVirtualScreen& Screen, const QTemporaryDir& Folder,
                     const QStringList& Arguments, const QMap<QString, QString>& Variables,
                     TRoute Route)
{
    return StartOnScreen(Tool, Screen, Folder,
                         QStringList{PADLOOM_VPAD} + Arguments + QStringList{"--", PADLOOM_PROGRAM},
                         Variables, Route, {});
}

TPadloomRun::~TPadloomRun()
{
    if (!Running())
        return;
    // The virtual pad hands the request on to the program and follows it when it ends.
    Tool_.terminate();
    if (!Tool_.waitForFinished(EndPatienceMs)) {
        Tool_.kill();
        Tool_.waitForFinished();
    }
}

bool TPadloomRun::Start(const TOptions& Options, QString& Error)
{
    if (!Folder_.isValid()) {
        Error = "no temporary folder";
        return false;
    }
    const QString Commands = Folder_.filePath("pad");
    if (mkfifo(QFile::encodeName(Commands).constData(), 0600) != 0) {
        Error = "cannot make the command pipe";
        return false;
    }
    QStringList Arguments{"--json", Folder_.filePath("report.json")};
    if (Options.Window)
        Arguments << "--window";
    else
        Arguments << "--commands" << Commands << "--port" << Options.PadPort;
    if (Options.RefuseAccess)
        Arguments << "--refuse-access";
    const bool Started =
        Options.Command.isEmpty()
            ? StartVirtualPad(Tool_, Screen_, Folder_, Arguments, {}, Options.Route)
            : StartOnScreen(Tool_, Screen_, Folder_, Options.Command, {}, Options.Route,
                            Options.WorkingFolder);
    if (!Started) {
        Error = "the virtual pad did not start: " + Tool_.errorString();
        return false;
    }

    // The main window is the largest window titled "Padloom"; it is ready once its pad panel
    // is drawn, which also tells how high the menu bar above it is.
    const QDeadlineTimer Deadline(Options.StartPatienceMs);
    while (!Deadline.hasExpired() && Running()) {
        QRect Largest;
        for (const TXDisplay::TTopLevel& Window : Screen_.Windows().TopLevelsNamed("Padloom"))
            if (Window.Rect.width() * Window.Rect.height() > Largest.width() * Largest.height()) {
                Largest = Window.Rect;
                Main_ = Window.Id;
            }
        std::vector<TXDisplay::TTopLevel> Others = Screen_.Windows().TopLevels();
        std::erase_if(Others,
                      [&](const TXDisplay::TTopLevel& Window) { return Window.Id == Main_; });
        const int Menu = Largest.height() - PadPanel.height();
        const int Left = UncoveredLeft(Largest, Menu, Others);
        if (!Largest.isEmpty() && Left > 0) {
            const QImage Picture = Screen_.Windows().Grab(Largest);
            if (PanelTopAt(Picture, Menu, Left)) {
                MenuHeight_ = Menu;
                return true;
            }
        }
        QThread::msleep(PollMs);
    }
    Error = "no main window with its pad panel appeared; the virtual pad said: " + ToolOutput();
    KeepScreen("start");
    return false;
}

QRect TPadloomRun::WindowRect() const
{
    return Screen_.Windows().Geometry(Main_);
}

int TPadloomRun::OuterHeight() const
{
    if (Screen_.FramesUnknownToPrograms())
        return WindowRect().height();
    return Screen_.Windows().Frame(Main_).height();
}

QPoint TPadloomRun::ClientOrigin() const
{
    return WindowRect().topLeft() + QPoint(0, MenuHeight_);
}

QImage TPadloomRun::GrabClient() const
{
    const QRect Window = WindowRect();
    if (Window.isEmpty())
        return {};
    return Screen_.Windows().Grab(Window.adjusted(0, MenuHeight_, 0, 0));
}

std::vector<TXDisplay::TTopLevel> TPadloomRun::OtherWindows(const QString& Title) const
{
    std::vector<TXDisplay::TTopLevel> Others;
    for (const TXDisplay::TTopLevel& Window : Screen_.Windows().TopLevelsNamed(Title))
        if (Window.Id != Main_)
            Others.push_back(Window);
    return Others;
}

bool TPadloomRun::Pad(const QString& Command)
{
    // The virtual pad holds the pipe open itself, so this never waits for a reader.
    const int Pipe = open(QFile::encodeName(Folder_.filePath("pad")).constData(),
                          O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (Pipe < 0)
        return false;
    const QByteArray Line = Command.toUtf8() + '\n';
    const bool Written = write(Pipe, Line.constData(), Line.size()) == Line.size();
    close(Pipe);
    return Written;
}

bool TPadloomRun::Keys(TXDisplay::TWindow Window, const QStringList& Keys)
{
    Screen_.Windows().Focus(Window);
    return Screen_.Windows().Keys(Keys);
}

bool TPadloomRun::KeysToFocus(const QStringList& Keys)
{
    return Screen_.Windows().Keys(Keys);
}

bool TPadloomRun::Click(QPoint InClient)
{
    Screen_.Windows().Focus(Main_);
    return ClickOnly(InClient);
}

bool TPadloomRun::ClickOnly(QPoint InClient)
{
    return Screen_.Windows().Click(ClientOrigin() + InClient);
}

QImage TPadloomRun::SteadyPicture(const QRect& InClient) const
{
    const auto Shown = [&] { return Screen_.Windows().Grab(InClient.translated(ClientOrigin())); };
    QImage Seen = Shown();
    QDeadlineTimer Still(SteadyMs);
    const bool Steady = WaitFor(QDeadlineTimer(ListPatienceMs), [&] {
        const QImage Now = Shown();
        if (Now != Seen) {
            Seen = Now;
            Still.setRemainingTime(SteadyMs);
        }
        return Still.hasExpired();
    });
    return Steady ? Seen : QImage();
}

bool TPadloomRun::ChooseInList(const QRect& InClient, const QStringList& Keys)
{
    // A strip of the list's first row, just below the box, left of the pointer, which a
    // compositor draws into the picture where the click leaves it.
    const QRect Strip(InClient.left() + 4, InClient.bottom() + 4, InClient.width() / 2 - 12, 8);
    const auto Shown = [&] { return Screen_.Windows().Grab(Strip.translated(ClientOrigin())); };
    const QImage Closed = SteadyPicture(Strip);
    const QDeadlineTimer Deadline(ListPatienceMs);
    return !Closed.isNull() && Click(InClient) &&
           WaitFor(Deadline, [&] { return Shown() != Closed; }) && Screen_.Windows().Keys(Keys) &&
           WaitFor(Deadline, [&] { return Shown() == Closed; });
}

QJsonObject TPadloomRun::Report() const
{
    QFile File(Folder_.filePath("report.json"));
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(File.readAll()).object();
}

long long TPadloomRun::WellFormedReads() const
{
    return Report().value("wellFormed").toInteger();
}

long long TPadloomRun::FreshWellFormedReads() const
{
    const long long Stale = WellFormedReads();
    const QDeadlineTimer Deadline(2000);
    long long Reads = Stale;
    while ((Reads = WellFormedReads()) == Stale && !Deadline.hasExpired())
        QThread::msleep(2);
    return Reads;
}

long long TPadloomRun::ReadsOn(const QString& Port) const
{
    return Report().value("readsPerPort").toObject().value(Port).toInteger();
}

bool TPadloomRun::WaitForEnd(int TimeoutMs)
{
    return Tool_.waitForFinished(TimeoutMs);
}

QString TPadloomRun::ToolOutput() const
{
    QFile File(Folder_.filePath("output.txt"));
    return File.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(File.readAll()).trimmed()
                                          : QString();
}

void TPadloomRun::KeepScreen(const QString& Name) const
{
    Screen_.Windows()
        .Grab(QRect({0, 0}, Screen_.Windows().ScreenSize()))
        .save(QDir::current().filePath("e2e-" + Name + ".png"));
}
