#include "PadloomRun.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

// The real program on the virtual pad as scripts/run starts it where there is no port access:
// the pad's window beside the program's, its keys, its port, and closing it.

namespace
{

constexpr int Patience = 30000;      // ms: the longest any condition may take on a busy machine
constexpr int StartPatience = 45000; // ms: both programs starting on a busy machine
constexpr int StillMs = 500;         // ms: longer than a window manager takes to put a window

// The settings row, where the layout places it in the client area at 120 pixels per inch.
constexpr QRect PortList(55, 215, 96, 24);
constexpr QRect ApplyButton(361, 215, 60, 25);

const QString PadTitle = "Virtual pad";
// How far apart two windows may be and still be side by side, in pixels.
constexpr int Nearby = 48;

// The window grows by 35 % of its height to show the settings.
int OpenHeight(int ClosedHeight)
{
    return ClosedHeight + ClosedHeight * 35 / 100;
}

// Whether a rectangle looked at again and again has kept still for StillMs. QTRY looks again
// at once after a look that passed, so keeping still is judged over a span of time, not
// between two looks.
class TKeepsStill
{
public:
    bool operator()(const QRect& Now)
    {
        if (std::exchange(Seen_, Now) != Now || !SeenFor_.isValid())
            SeenFor_.start();
        return SeenFor_.hasExpired(StillMs);
    }

private:
    QRect Seen_;
    QElapsedTimer SeenFor_;
};

bool Key(TVirtualScreen& Screen, TXDisplay::TWindow Window, const QString& Action,
         const QString& Key)
{
    Screen.Windows().Focus(Window);
    return RunTool(Screen.Name(), "xdotool", {Action, Key});
}

// Drags the window by its title bar, as a user moves a window the compositor put in the way,
// to the left of the other window or else right of it. The compositor follows the pointer
// only once the program has asked it to move the window, some time after the press.
bool DragAside(TVirtualScreen& Screen, const TXDisplay::TTopLevel& Window, const QRect& Other)
{
    TWindowSystem& Windows = Screen.Windows();
    const QRect Frame = Windows.Frame(Window.Id);
    const QPoint Grip(Frame.center().x(), (Frame.top() + Window.Rect.top()) / 2);
    const int Left = Other.left() > Frame.width() + Nearby ? 0 : Other.right() + Nearby;
    const auto Drag = [&](int X, int Y) {
        return RunTool(Screen.Name(), "xdotool",
                       {"mousemove_relative", "--", QString::number(X), QString::number(Y)});
    };
    // Pressed without a click before: a click and a press on a title bar make a double click.
    if (!Windows.PointAt(Grip) || !RunTool(Screen.Name(), "xdotool", {"mousedown", "1"}))
        return false;
    // Back and forth, a pixel further each time, until the window follows: a compositor may
    // wait for the pointer to go some way before it moves the window (KWin).
    const QDeadlineTimer Deadline(Patience);
    for (int Step = 1; Windows.Frame(Window.Id) == Frame && !Deadline.hasExpired(); ++Step)
        Drag(Step % 2 ? Step : -Step, 0);
    const QRect Moving = Windows.Frame(Window.Id);
    return Drag(Left - Moving.left(), -Moving.top()) &&
           RunTool(Screen.Name(), "xdotool", {"mouseup", "1"});
}

} // namespace

class TestE2eVpadWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString Error;
        QVERIFY2(Screen.Start(Error, {1280, 1024}, 120), qPrintable(Error));
    }

    // Both windows wholly on the screen, the pad's never over the program's, also once the
    // program's settings are open.
    void windowsSideBySide_data()
    {
        QTest::addColumn<QSize>("Size");
        QTest::addColumn<int>("Dpi");
        QTest::addColumn<bool>("Room");
        QTest::newRow("1024x768 at 96 dpi") << QSize(1024, 768) << 96 << true;
        QTest::newRow("1280x1024 at 120 dpi") << QSize(1280, 1024) << 120 << true;
        // Neither beside nor below the program's window is there room for the pad's.
        QTest::newRow("1024x768 at 120 dpi") << QSize(1024, 768) << 120 << false;
    }
    void windowsSideBySide()
    {
        QFETCH(QSize, Size);
        QFETCH(int, Dpi);
        QFETCH(bool, Room);
        TVirtualScreen Own;
        QString Error;
        QVERIFY2(Own.Start(Error, Size, Dpi), qPrintable(Error));
        QTemporaryDir Folder;
        QProcess Tool;
        QVERIFY(StartVirtualPad(Tool, Own, Folder, {"--window"}));
        const auto End = qScopeGuard([&] {
            Tool.terminate();
            Tool.waitForFinished(Patience);
        });

        TWindowSystem& Windows = Own.Windows();
        QTRY_VERIFY_WITH_TIMEOUT(
            Windows.LargestNamed("Padloom").Id && Windows.LargestNamed(PadTitle).Id, StartPatience);
        const TXDisplay::TTopLevel First = Windows.LargestNamed("Padloom");
        const QRect Whole({0, 0}, Size);
        // Where frames carry a shadow that shows nothing, the shadows may overlap: the windows
        // themselves may not.
        const auto Shown = [&](TXDisplay::TWindow Window) {
            return Own.UnannouncedFrames() ? Windows.Geometry(Window) : Windows.Frame(Window);
        };
        const auto Apart = [&] {
            return !Shown(First.Id).intersects(Shown(Windows.LargestNamed(PadTitle).Id));
        };
        const auto OnScreen = [&] {
            return Whole.contains(Shown(First.Id)) &&
                   Whole.contains(Shown(Windows.LargestNamed(PadTitle).Id));
        };
        const auto Where = [&](const char* When) {
            const TXDisplay::TWindow Pad = Windows.LargestNamed(PadTitle).Id;
            return QString("%1: program %2 (window %3), pad %4 (window %5)")
                .arg(When, DescribeRect(Windows.Frame(First.Id)),
                     DescribeRect(Windows.Geometry(First.Id)), DescribeRect(Windows.Frame(Pad)),
                     DescribeRect(Windows.Geometry(Pad)));
        };
        // Where no program may place its windows, both show wholly on the screen and keep the
        // sizes they fixed, and the compositor puts them where it likes.
        if (Own.NativeWayland()) {
            const TXDisplay::TWindow Pad = Windows.LargestNamed(PadTitle).Id;
            QTRY_VERIFY2_WITH_TIMEOUT(Whole.contains(Windows.Frame(First.Id)) &&
                                          Whole.contains(Windows.Frame(Pad)),
                                      qPrintable(Where("at start")), Patience);
            for (const TXDisplay::TWindow Window : {First.Id, Pad}) {
                QVERIFY(!Windows.MinimumSize(Window).isEmpty());
                QCOMPARE(Windows.MaximumSize(Window), Windows.MinimumSize(Window));
                QCOMPARE(Windows.Geometry(Window).size(), Windows.MinimumSize(Window));
            }
            // The tool says so, where a user starting it reads it.
            QFile Output(Folder.filePath("output.txt"));
            QVERIFY(Output.open(QIODevice::ReadOnly));
            const QByteArray Said = Output.readAll();
            QVERIFY(!Said.contains("XWayland"));
            QVERIFY2(Said.contains("the compositor places both windows"), Said.constData());
            // KWin centres each window on the screen, the pad's over the program's middle.
            if (Own.WindowManager() == "kwin_wayland")
                for (const TXDisplay::TWindow Window : {First.Id, Pad}) {
                    const QPointF Off =
                        QRectF(Windows.Frame(Window)).center() - QRectF(Whole).center();
                    QVERIFY2(std::abs(Off.x()) <= 0.5 && std::abs(Off.y()) <= 0.5,
                             qPrintable(Where("placed")));
                }
            QSKIP("on Wayland no program places its windows: the compositor puts the pad's "
                  "window where it likes (Weston anywhere, KWin at the screen's centre), over the "
                  "program's at times");
        }
        // Where the screen has no room for both, the tool says so and shows both wholly on it.
        if (!Room) {
            const auto Said = [&] {
                QFile Output(Folder.filePath("output.txt"));
                return Output.open(QIODevice::ReadOnly) && Output.readAll().contains("no room");
            };
            if (Own.UnannouncedFrames())
                QSKIP("Weston's window manager frames the program's window at the screen's corner "
                      "before it puts it where it asked: the tool may show its window before it "
                      "finds the program's keeping still, and then says nothing of the room");
            QTRY_VERIFY_WITH_TIMEOUT(Said(), Patience);
            QTRY_VERIFY2_WITH_TIMEOUT(OnScreen() || Own.UnannouncedFrames(),
                                      qPrintable(Where("at start")), Patience);
            return;
        }
        // Both windows are judged once they keep still. A window manager that frames a window
        // only once it is mapped (i3) lets the pad learn its frame late, and it moves once more
        // then; Weston's window manager frames a window at the screen's corner before it puts
        // it where it asked, and the pad's window follows the program's there.
        TKeepsStill PadStill;
        TKeepsStill ProgramStill;
        const auto Still = [&] {
            const bool Pad = PadStill(Windows.LargestNamed(PadTitle).Frame);
            return ProgramStill(Windows.Frame(First.Id)) && Pad;
        };
        if (Own.UnannouncedFrames()) {
            QTRY_VERIFY2_WITH_TIMEOUT(Still() && Apart(), qPrintable(Where("at start")), Patience);
            QEXPECT_FAIL("",
                         "placed where it asked before its frame was known, and moved no more, "
                         "the pad's window reaches past the screen's bottom edge",
                         Continue);
            QVERIFY2(OnScreen(), qPrintable(Where("at start")));
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(Still() && Apart() && OnScreen(),
                                      qPrintable(Where("at start")), Patience);
        }
        // Where the program's window is now, which may not be where it first showed.
        const TXDisplay::TTopLevel Program = Windows.LargestNamed("Padloom");
        QCOMPARE(Program.Id, First.Id);
        // Each keeps the size it fixed: a tiling window manager floats it instead of
        // stretching it over its share of the screen.
        for (const TXDisplay::TWindow Window : {Program.Id, Windows.LargestNamed(PadTitle).Id})
            QVERIFY2(Windows.Geometry(Window).size() == Windows.MinimumSize(Window),
                     qPrintable(DescribeRect(Windows.Geometry(Window))));
        // Beside it: just right of it, or just below it and the room it grows into; beyond
        // the frames' thickness where only the windows themselves are told apart.
        const QRect Pad = Shown(Windows.LargestNamed(PadTitle).Id);
        const QRect Main = Shown(Program.Id);
        const QRect Grown =
            Main.adjusted(0, 0, 0, OpenHeight(Program.Frame.height()) - Program.Frame.height());
        const int Near = Nearby + Program.Frame.width() - Main.width();
        const bool Right = Pad.left() > Grown.right() && Pad.left() - Grown.right() < Near;
        const bool Below = Pad.top() > Grown.bottom() && Pad.top() - Grown.bottom() < Near;
        QVERIFY2(Right || Below, qPrintable(DescribeRect(Pad)));
        // The program centres itself, its frame included, or, where it learns its frame only
        // once placed for good, off the centre by less than the frame is thick: the pad has
        // made room beside it, not moved it.
        // GNOME's window manager centres it on the area below its top bar.
        const QRect Centred = Own.WindowManager().startsWith("gnome") ? Own.X().WorkArea() : Whole;
        const QPoint Off = Program.Frame.center() - Centred.center();
        if (Own.UnannouncedFrames())
            QVERIFY2(std::abs(Off.x()) <= Program.Frame.width() - Program.Rect.width() &&
                         std::abs(Off.y()) <= Program.Frame.height() - Program.Rect.height(),
                     qPrintable(DescribeRect(Program.Frame)));
        else
            QVERIFY2(Off.manhattanLength() <= 2, qPrintable(DescribeRect(Program.Frame)));

        if (Own.UnannouncedFrames())
            QSKIP("Weston's window manager keeps the keyboard on the window it activated, the "
                  "pad's, and takes no focus the test gives through XWayland");
        const int Closed = Program.Frame.height();
        // GNOME's window manager did not keep a focus the test gave through X while the pad's
        // window was active: the program's window is clicked, as a user does, in its menu bar
        // right of the menus.
        if (Own.WindowManager().startsWith("gnome"))
            QVERIFY(Windows.Click(Windows.Geometry(Program.Id).topRight() + QPoint(-8, 8)));
        Windows.Focus(Program.Id);
        QVERIFY(RunTool(Own.Name(), "xdotool", {"key", "--delay", "40", "alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Windows.Frame(Program.Id).height(), OpenHeight(Closed), Patience);
        QVERIFY2(Apart() && OnScreen(), qPrintable(Where("settings open")));
    }

    // A key in the pad's window sinks its tile; the pad moved to 278 leaves the tiles still
    // until the program reads 278 too; closing the pad's window ends both.
    void padWindowDrivesTheProgram()
    {
        TPadloomRun Run(Screen);
        QString Error;
        TPadloomRun::TOptions Options;
        Options.Window = true;
        QVERIFY2(Run.Start(Options, Error), qPrintable(Error));
        TWindowSystem& Windows = Screen.Windows();
        QTRY_VERIFY_WITH_TIMEOUT(Windows.LargestNamed(PadTitle).Id, StartPatience);
        const TXDisplay::TWindow Pad = Windows.LargestNamed(PadTitle).Id;
        // The pad's window follows the program's while a window manager still places that: the
        // two are judged once both keep still.
        TKeepsStill PadStill;
        TKeepsStill ProgramStill;
        const auto Still = [&] {
            const bool PadKept = PadStill(Windows.Frame(Pad));
            return ProgramStill(Windows.Frame(Run.MainWindow())) && PadKept;
        };
        QTRY_VERIFY_WITH_TIMEOUT(Still(), StartPatience);
        // Where no program may place its windows, the user moves the pad's out of the way.
        const auto InTheWay = [&] {
            return Windows.Frame(Pad).intersects(Windows.Frame(Run.MainWindow()));
        };
        if (Screen.NativeWayland() && InTheWay()) {
            QVERIFY(
                DragAside(Screen, Windows.LargestNamed(PadTitle), Windows.Frame(Run.MainWindow())));
            QTRY_VERIFY2_WITH_TIMEOUT(!InTheWay(), qPrintable(DescribeRect(Windows.Frame(Pad))),
                                      Patience);
        }
        QVERIFY2(!Windows.Geometry(Pad).intersects(Run.WindowRect()),
                 qPrintable(DescribeRect(Windows.Geometry(Pad))));

        QVERIFY(Key(Screen, Pad, "keydown", "a"));
        const TTileReading OnlyA{{"Btn_A"}, {}};
        QTRY_VERIFY2_WITH_TIMEOUT(Run.Tiles() == OnlyA, qPrintable(Describe(Run.Tiles())),
                                  Patience);
        QVERIFY(Key(Screen, Pad, "keyup", "a"));
        QTRY_VERIFY2_WITH_TIMEOUT(Run.Tiles() == TTileReading{}, qPrintable(Describe(Run.Tiles())),
                                  Patience);

        // The pad on 278, the program still on 378: its reads find no pad.
        QVERIFY(Key(Screen, Pad, "key", "p"));
        QVERIFY(Key(Screen, Pad, "keydown", "a"));
        const long long Before = Run.FreshWellFormedReads();
        QTRY_VERIFY_WITH_TIMEOUT(Run.WellFormedReads() >= Before + 10, Patience);
        QVERIFY2(Run.Tiles() == TTileReading{}, qPrintable(Describe(Run.Tiles())));

        // The program moved to 278 in its settings finds the pad there, A still held.
        if (Screen.UnannouncedFrames())
            QSKIP("Weston's window manager keeps the keyboard on the window it activated, the "
                  "pad's, and takes no focus the test gives through XWayland");
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.Keys({"alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenHeight(Closed), Patience);
        QVERIFY(Run.ChooseInList(PortList, {"Down", "Return"}));
        QVERIFY(Run.Click(ApplyButton));
        QTRY_VERIFY_WITH_TIMEOUT(Run.ReadsOn("0x278") >= 5, Patience);
        QTRY_VERIFY2_WITH_TIMEOUT(Run.Tiles() == OnlyA, qPrintable(Describe(Run.Tiles())),
                                  Patience);
        QVERIFY(Key(Screen, Pad, "keyup", "a"));
        QTRY_VERIFY2_WITH_TIMEOUT(Run.Tiles() == TTileReading{}, qPrintable(Describe(Run.Tiles())),
                                  Patience);

        // Closing the pad's window closes the program as its own close box does: it ends
        // with 0, and nothing says it was killed.
        Windows.RequestClose(Pad);
        QVERIFY2(Run.WaitForEnd(Patience), "the program is still running");
        QVERIFY(Windows.TopLevelsNamed(PadTitle).empty());
        QVERIFY(Run.WindowRect().isEmpty());
        QVERIFY2(Run.EndedNormally(), qPrintable(Run.ToolOutput()));
        if (Screen.NativeWayland()) {
            QVERIFY2(Run.ToolOutput().contains("SIGTERM"), qPrintable(Run.ToolOutput()));
            QSKIP("on Wayland no program may ask another's window to close: the tool ends the "
                  "program with a termination request instead");
        }
        QCOMPARE(Run.ExitCode(), 0);
        QCOMPARE(Run.Report()["exitStatus"].toInt(-1), 0);
        QVERIFY2(Run.ToolOutput().contains("vpad: "), qPrintable(Run.ToolOutput()));
        QVERIFY2(!Run.ToolOutput().contains("signal"), qPrintable(Run.ToolOutput()));
    }

    // The box a failing poll opens at start keeps the keyboard when the pad's window shows
    // after it, so that Enter closes the box instead of pressing the pad's Start. Closing the
    // pad's window with the box still open ends both, the program with 0 as from its close box.
    void startUpBoxKeepsTheKeyboardAndClosingThePadEndsBoth()
    {
        TPadloomRun Run(Screen);
        QString Error;
        TPadloomRun::TOptions Options;
        Options.RefuseAccess = true;
        Options.Window = true;
        QVERIFY2(Run.Start(Options, Error), qPrintable(Error));
        TWindowSystem& Windows = Screen.Windows();
        QTRY_VERIFY_WITH_TIMEOUT(Windows.LargestNamed(PadTitle).Id &&
                                     Run.OtherWindows("Padloom").size() == 1,
                                 StartPatience);
        // The pad's window moves once more where its frame becomes known only once shown.
        TKeepsStill PadStill;
        const auto Still = [&] { return PadStill(Windows.LargestNamed(PadTitle).Frame); };
        QTRY_VERIFY_WITH_TIMEOUT(Still(), StartPatience);
        const TXDisplay::TWindow Box = Run.OtherWindows("Padloom").front().Id;
        QCOMPARE(Windows.TransientFor(Box), Run.MainWindow());
        if (Screen.UnannouncedFrames())
            QEXPECT_FAIL("",
                         "Weston's shell gives the keyboard to the window mapped last, the pad's, "
                         "whatever that asks",
                         Continue);
        QTRY_COMPARE_WITH_TIMEOUT(Windows.Focused(), Box, Patience);

        if (Screen.NativeWayland())
            QSKIP("on Wayland the compositor puts the pad's window where it likes, under the box "
                  "at times, and closing it sends a termination request (see "
                  "padWindowDrivesTheProgram)");
        Windows.RequestClose(Windows.LargestNamed(PadTitle).Id);
        QVERIFY2(Run.WaitForEnd(2 * Patience), "the program is still running");
        QVERIFY(Windows.TopLevelsNamed(PadTitle).empty());
        QVERIFY2(Run.EndedNormally(), qPrintable(Run.ToolOutput()));
        QCOMPARE(Run.ExitCode(), 0);
        QVERIFY2(!Run.ToolOutput().contains("signal"), qPrintable(Run.ToolOutput()));
    }

private:
    TVirtualScreen Screen;
};

QTEST_GUILESS_MAIN(TestE2eVpadWindow)
#include "test_e2e_vpad_window.moc"
