#include "ScreenRun.h"

#include "MainWindowLayout.h"
#include "PadloomRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>

namespace
{

// Longest the program may take on the emulated machine to show its window, in ms.
constexpr int StartPatienceMs = 90000;
// Longest the guest may take to get to a case, or to report it, in ms.
constexpr int GuestPatienceMs = 120000;
// Longest any change may take to show on the screen, in ms.
constexpr int Patience = 10000;
constexpr int MonitorPatienceMs = 30000;
// Between looks at the cable's report, which it rewrites every quarter second, in ms.
constexpr int ReportPollMs = 50;
// Reads on 278 before its rate is taken, and the first of them, after which none may come on
// 378 any more.
constexpr long long ReadsToJudge = 150;
constexpr long long ReadsToSettle = 5;

} // namespace

TScreenRun::TScreenRun(TGuestBoot& Boot, const QString& Case, const QString& Socket,
                       const QString& Picture)
    : Screen(Monitor, Picture), Boot_(Boot), Case_(Case), Socket_(Socket)
{
}

bool TScreenRun::Connect()
{
    const bool Connected = Monitor.Connect(Socket_, MonitorPatienceMs);
    Facts["monitor"] = Connected ? "connected" : "not reached";
    return Connected;
}

bool TScreenRun::Start()
{
    if (!Boot_.WaitFor("@ready|" + Case_.toUtf8() + "|", GuestPatienceMs)) {
        Facts["window"] = "the guest never got to the case";
        return false;
    }
    // From here on, what the pad's end of the port sees is the program's; the program starts
    // only once the cable has said so.
    if (Cable && !Acknowledged("begin", "padloom-cable: begin")) {
        Facts["window"] = "the cable took no mark";
        return false;
    }
    QElapsedTimer Clock;
    Clock.start();
    Boot_.Send("start");
    const bool Shown = Screen.WaitForWindow(StartPatienceMs);
    if (!Shown)
        Keep("start");
    Facts["window"] = Shown ? "shown" : "none";
    Facts["start_seconds"] = QString::number(Clock.elapsed() / 1000.0, 'f', 1);
    ClosedHeight_ = WindowHeight();
    Facts["window_size"] = QString("%1x%2").arg(Screen.Windows().width()).arg(ClosedHeight_);
    Facts["menu_height"] = QString::number(Screen.MenuHeight());
    return Shown;
}

bool TScreenRun::Stop()
{
    Boot_.Send("stop");
    return Boot_.WaitFor("@row|" + Case_.toUtf8() + "|", GuestPatienceMs);
}

bool TScreenRun::NoteTiles(const QString& Key, const TTileReading& Expected)
{
    const bool Seen =
        Screen.WaitUntil([this, &Expected] { return Screen.Tiles() == Expected; }, Patience);
    if (!Seen)
        Keep(Key);
    Facts[Key] = Describe(Screen.Tiles());
    return Seen;
}

void TScreenRun::Keep(const QString& Step) const
{
    Screen.Picture().save(QDir::current().filePath("kernel-" + Case_ + "-" + Step + ".png"));
}

bool TScreenRun::Keys(const QList<QByteArray>& Names)
{
    for (const QByteArray& Name : Names)
        if (!Monitor.Key(Name))
            return false;
    return true;
}

bool TScreenRun::Acknowledged(const QByteArray& Line, const QByteArray& Answer)
{
    const qsizetype Before = Boot_.Console().count(Answer);
    if (!Cable->Send(Line))
        return false;
    const QDeadlineTimer Deadline(Patience);
    while (Boot_.Console().count(Answer) == Before && !Deadline.hasExpired())
        Boot_.WaitFor(Answer, ReportPollMs);
    return Boot_.Console().count(Answer) > Before;
}

bool TScreenRun::WaitForCable(const std::function<bool()>& Holds, int Ms)
{
    const QDeadlineTimer Deadline(Ms);
    while (!Holds()) {
        if (Deadline.hasExpired())
            return false;
        // The console is followed meanwhile, so that QEMU never waits on a full pipe.
        Boot_.Follow(ReportPollMs);
    }
    return true;
}

void TScreenRun::NoteEachButton()
{
    // After the first wrong reading the rest are not tried: each would only wait out its
    // patience.
    bool Right = true;
    for (const TTile& Tile : Tiles) {
        const QString Button = Tile.Button;
        if (!Right) {
            Facts["held " + Button] = Facts["after " + Button] = "not tried after a wrong reading";
            continue;
        }
        Cable->Send("press " + Button.toUtf8());
        Right = NoteTiles("held " + Button, {{Tile.Name}, {}});
        Cable->Send("release " + Button.toUtf8());
        Right = NoteTiles("after " + Button, {}) && Right;
    }
}

void TScreenRun::NoteMoveTo278()
{
    Cable->Send("press A");
    NoteTiles("A held, read on 378", {{"Btn_A"}, {}});
    NoteSettingsByKeys();
    // The reads go to 278, where nothing hangs yet: every tile raised.
    NoteTiles("A held on 378, read on 278", {});
    const auto ReadsOn = [this](const char* Port) {
        return Cable->Port(Port).value("reads").toInteger();
    };
    WaitForCable([&] { return ReadsOn("0x278") >= ReadsToSettle; }, Patience);
    Facts["reads on 378 once on 278"] = QString::number(ReadsOn("0x378"));
    WaitForCable([&] { return ReadsOn("0x278") >= ReadsToJudge; }, Patience);
    const QJsonObject On278 = Cable->Port("0x278");
    Facts["reads on 278"] = QString::number(On278.value("reads").toInteger());
    Facts["reads per second on 278"] =
        QString::number(Cable->SteadyReadsPerSecond("278", ReadsToJudge - ReadsToSettle), 'f', 1);
    Facts["reads per second on 278, the report's"] =
        QString::number(On278.value("readsPerSecond").toDouble(), 'f', 1);
    Facts["reads on 378 later"] = QString::number(ReadsOn("0x378"));
    Facts["last data on 378"] =
        QString::number(Cable->Port("0x378").value("lastDataWritten").toInteger(-1));

    Acknowledged("move 278", "padloom-cable: move:");
    NoteTiles("A held, pad moved to 278", {{"Btn_A"}, {}});
    Cable->Send("release A");
    NoteTiles("released on 278", {});
}

void TScreenRun::NoteReadsOnTheCard()
{
    Cable->Send("press A");
    NoteTiles("A held on the card, read on 378", {});
    const int Closed = ClosedHeight_;
    OpenSettings();
    if (!Screen.WaitUntil([this, Closed] { return WindowHeight() == OpenedHeight(Closed); },
                          Patience))
        Keep("settings");
    // Tab from the frequency field to the port list, Down three times past 278 and 3BC to the
    // card's port, Tab to the collapse button and Space, which applies and collapses.
    Keys({"tab", "down", "down", "down", "tab", "spc"});
    Screen.WaitUntil([this, Closed] { return WindowHeight() == Closed; }, Patience);
    NoteTiles("A held on the card, read there", {{"Btn_A"}, {}});
    Cable->Send("release A");
    NoteTiles("released on the card", {});
    NoteEachButton();
}

bool TScreenRun::OpenSettings()
{
    // The menu takes its key only once it is open, as a person waits to see it.
    Screen.Look();
    const QImage Before = Screen.Picture();
    return Keys({"alt-p"}) &&
           Screen.WaitUntil([this, &Before] { return Screen.Picture() != Before; }, Patience) &&
           Keys({"s"});
}

void TScreenRun::NoteSettingsByKeys()
{
    const int Closed = ClosedHeight_;
    Facts["closed_height"] = QString::number(Closed);
    Facts["expected_open_height"] = QString::number(OpenedHeight(Closed));
    OpenSettings();
    if (!Screen.WaitUntil([this, Closed] { return WindowHeight() == OpenedHeight(Closed); },
                          Patience))
        Keep("settings");
    Facts["open_height"] = QString::number(WindowHeight());
    // The focus is in the frequency field: 99 over its 20, then Tab to the port list, Down to
    // 278, Tab to the collapse button and Space, which applies and collapses.
    Keys({"home", "9", "9", "tab", "down", "tab", "spc"});
    Screen.WaitUntil([this, Closed] { return WindowHeight() == Closed; }, Patience);
    Facts["collapsed_height"] = QString::number(WindowHeight());
}

void TScreenRun::NoteErrorBox()
{
    const int Closed = ClosedHeight_;
    const bool Shown =
        Screen.WaitUntil([this] { return ShowsErrorIcon(Screen.Picture()); }, Patience);
    Facts["error_box"] = Shown ? "shown" : "none";
    if (!Shown)
        Keep("error-box");
    Keys({"ret"});
    const bool Closes =
        Screen.WaitUntil([this] { return !ShowsErrorIcon(Screen.Picture()); }, Patience);
    Facts["error_box_closed"] = Closes ? "yes" : "no";
    // The program runs on and answers the keyboard; polls have gone on meanwhile.
    OpenSettings();
    Screen.WaitUntil([this, Closed] { return WindowHeight() == OpenedHeight(Closed); }, Patience);
    Facts["open_height_after_box"] = QString::number(WindowHeight());
    Facts["expected_open_height"] = QString::number(OpenedHeight(Closed));
    Facts["error_box_after"] = ShowsErrorIcon(Screen.Picture()) ? "shown" : "none";
}
