#include "KWin.h"
#include "PadloomRun.h"

#include <QElapsedTimer>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>
#include <utility>

// How the program's windows behave toward the window system: where the main window sits, what
// the About window belongs to and allows, where the focus goes when a window closes, and the
// virtual pad's window. Each runs without a window manager and under the one PADLOOM_TEST_WM
// names.

namespace
{

constexpr int Patience = 15000;      // ms: the longest any condition may take to come true
constexpr int StartPatience = 15000; // ms: both programs starting on a busy machine
constexpr int StillMs = 500;         // ms: longer than a closed window takes to fade out
// ms: under Weston's window manager for X programs no window has the keyboard once one closes,
// whatever the program asks (_NET_ACTIVE_WINDOW goes unheeded, any other focus is undone).
// Weston's shell gives the keyboard to the window below once the closed window's surface is
// gone: XWayland lets go of it a second after the unmap, the shell's fade-out holds it about a
// second more. Keys typed in those 2 s are lost; a user types once the window shows active
// again, and so does the test.
constexpr int WestonHandOver = 10000;

constexpr QRect FrequencyField = InClient("EDFreq");
constexpr QRect CollapseButton = InClient("BtnSobe");

const QString AboutTitle = "About Padloom";

TXDisplay::TTopLevel Main(TVirtualScreen& Screen, const TPadloomRun& Run)
{
    for (const TXDisplay::TTopLevel& Window : Screen.Windows().TopLevels())
        if (Window.Id == Run.MainWindow())
            return Window;
    return {};
}

// How wide the title is drawn in the window's own title bar, in pixels: the marks nearest the
// bar's middle that stand out from the bar, letters closer together than a quarter of the bar's
// height taken as one.
int TitleWidth(const TWindowSystem& Windows, const TXDisplay::TTopLevel& Window)
{
    const int Height = Window.Rect.top() - Window.Frame.top();
    if (Height <= 0)
        return 0;
    const QImage Bar = Windows.Grab(
        {Window.Frame.left(), Window.Frame.top() + Height / 4, Window.Frame.width(), Height / 2});
    QMap<QRgb, int> Seen;
    for (int Y = 0; Y < Bar.height(); ++Y)
        for (int X = 0; X < Bar.width(); ++X)
            ++Seen[Bar.pixel(X, Y)];
    const QRgb Face = std::max_element(Seen.begin(), Seen.end()).key();
    std::vector<bool> Marked(Bar.width());
    for (int X = 0; X < Bar.width(); ++X)
        for (int Y = 0; Y < Bar.height(); ++Y)
            Marked[X] = Marked[X] || std::abs(qGray(Bar.pixel(X, Y)) - qGray(Face)) > 24;
    // The run of marks that holds the middle, or the one nearest it.
    const int Gap = Height / 4;
    int Best = 0, BestDistance = Bar.width();
    for (int X = 0; X < Bar.width();) {
        if (!Marked[X]) {
            ++X;
            continue;
        }
        int End = X, Blank = 0;
        for (int Next = X + 1; Next < Bar.width() && Blank <= Gap; ++Next) {
            Blank = Marked[Next] ? 0 : Blank + 1;
            if (Marked[Next])
                End = Next;
        }
        const int Middle = Bar.width() / 2;
        const int Distance = Middle < X ? X - Middle : (Middle > End ? Middle - End : 0);
        if (Distance < BestDistance) {
            BestDistance = Distance;
            Best = End - X + 1;
        }
        X = End + 1;
    }
    return Best;
}

} // namespace

class TestE2eWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString Error;
        QVERIFY2(Screen.Start(Error), qPrintable(Error));
        qInfo("window manager: %s",
              Screen.WindowManager().isEmpty() ? "none" : qPrintable(Screen.WindowManager()));
    }

    // The window as the screen shows it, its frame included, has its centre on the screen's.
    // Where the window manager tells the frame only after it placed the window for good, the
    // window is centred without its frame: off the centre by less than the frame is thick.
    void theFramedWindowIsCentred()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        if (Screen.NativeWayland()) {
            QTRY_VERIFY2_WITH_TIMEOUT(QRect(0, 0, 1024, 768).contains(Main(Screen, Run).Frame),
                                      qPrintable(DescribeRect(Main(Screen, Run).Frame)), Patience);
            QSKIP("on Wayland no program places its windows: the compositor puts the main window "
                  "where it likes");
        }
        // GNOME's window manager centres a new window on the area below its top bar, whatever
        // the window asks.
        const bool OnWorkArea = Screen.WindowManager().startsWith("gnome");
        const QPointF Centre =
            OnWorkArea ? QRectF(Screen.X().WorkArea()).center() : QPointF(1024 / 2.0, 768 / 2.0);
        const auto Off = [&] {
            const QRectF Frame = Main(Screen, Run).Frame;
            return Frame.center() - Centre;
        };
        // Half a pixel where the space left over is odd.
        const auto Allowed = [&] {
            if (!Screen.UnannouncedFrames())
                return QPointF(0.5, 0.5);
            const TXDisplay::TTopLevel Window = Main(Screen, Run);
            return QPointF(Window.Frame.width() - Window.Rect.width(),
                           Window.Frame.height() - Window.Rect.height()) /
                   2;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(Off().x()) <= Allowed().x() &&
                                      std::abs(Off().y()) <= Allowed().y(),
                                  qPrintable(DescribeRect(Main(Screen, Run).Frame)), Patience);
        QVERIFY(QRect(0, 0, 1024, 768).contains(Main(Screen, Run).Frame));
    }

    // At start the main window has the keyboard, with or without a window manager: keys typed
    // at once reach it. Its icon carries both images of the program's icon, the 16 x 16 one
    // for its title bar and the 32 x 32 one for a task bar.
    void atStartTheMainWindowHasTheKeyboard()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        TWindowSystem& Windows = Screen.Windows();
        QTRY_COMPARE_WITH_TIMEOUT(Windows.Focused(), Run.MainWindow(), Patience);
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.KeysToFocus({"alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenedHeight(Closed), Patience);
        if (Screen.NativeWayland())
            QSKIP("Wayland shows no client another's icon: the icon's images are not checked");
        std::vector<QSize> Sizes = Screen.X().IconSizes(Run.MainWindow());
        std::sort(Sizes.begin(), Sizes.end(),
                  [](const QSize& A, const QSize& B) { return A.width() < B.width(); });
        QCOMPARE(Sizes, (std::vector<QSize>{QSize(16, 16), QSize(32, 32)}));
    }

    // About belongs to the main window, offers no maximise where a window manager says what it
    // offers, and gives the keyboard back to the main window when it closes: Alt+P then opens
    // the settings without a click.
    void aboutBelongsToTheMainWindow_data()
    {
        QTest::addColumn<QString>("CloseKeys");
        QTest::newRow("Enter on OK") << "Return";
        QTest::newRow("Alt+F4") << "alt+F4";
    }

    void aboutBelongsToTheMainWindow()
    {
        QFETCH(QString, CloseKeys);
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.Keys({"alt+h", "a"}));
        TWindowSystem& Windows = Screen.Windows();
        QTRY_VERIFY_WITH_TIMEOUT(Windows.LargestNamed(AboutTitle).Id, Patience);
        const TXDisplay::TWindow About = Windows.LargestNamed(AboutTitle).Id;
        QCOMPARE(Windows.TransientFor(About), Run.MainWindow());
        // KWin draws the frames of native Wayland windows, and tells what its title bar offers:
        // no maximise on a window of fixed size. It offers minimise on every window: Wayland
        // gives a program no way to refuse it.
        if (const auto* KWin = dynamic_cast<const TKWin*>(&Windows))
            for (const TXDisplay::TWindow Window : {About, Run.MainWindow()})
                QVERIFY2(!KWin->OffersMaximise(Window), qPrintable(QString::number(Window)));
        if (!Screen.WindowManager().isEmpty() && !Screen.UnannouncedFrames() &&
            !Screen.NativeWayland()) {
            const auto Allowed = [&] {
                return Screen.X().AtomList(About, "_NET_WM_ALLOWED_ACTIONS");
            };
            QTRY_VERIFY_WITH_TIMEOUT(Allowed().contains("_NET_WM_ACTION_CLOSE"), Patience);
            for (const char* Action :
                 {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
                QVERIFY2(!Allowed().contains(Action), qPrintable(Allowed().join(' ')));
        }
        // The window just opened has the keyboard, as a user finds it.
        QTRY_COMPARE_WITH_TIMEOUT(Windows.Focused(), About, Patience);
        QVERIFY(Run.KeysToFocus({CloseKeys}));
        QTRY_VERIFY_WITH_TIMEOUT(!Windows.LargestNamed(AboutTitle).Id, Patience);
        QVERIFY(Run.Running());

        if (Screen.UnannouncedFrames())
            QTRY_COMPARE_WITH_TIMEOUT(Screen.X().Focused(), Run.MainWindow(), WestonHandOver);
        QVERIFY(Run.KeysToFocus({"alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenedHeight(Closed), Patience);
        if (Screen.QtDrawnTitleBars())
            QSKIP("Wayland lists no window's allowed actions, so About's missing maximise is not "
                  "checked; Qt's own title bar offers it, and the program undoes it");
    }

    // A window manager that offers to minimise About whatever the program asks (openbox)
    // minimises the main window with it, instead of leaving a blocked main window behind; one
    // that is told (xfwm4) offers no minimise.
    void minimisingAboutTakesTheMainWindowAlong()
    {
        if (Screen.WindowManager().isEmpty())
            QSKIP("no window manager to minimise windows");
        if (Screen.UnannouncedFrames())
            QSKIP("Weston's window manager lists no actions for X windows, minimise among them");
        if (Screen.NativeWayland())
            QSKIP("Wayland lists no window's allowed actions, minimise among them");
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        QVERIFY(Run.Keys({"alt+h", "a"}));
        QTRY_VERIFY_WITH_TIMEOUT(Screen.X().LargestNamed(AboutTitle).Id, Patience);
        const TXDisplay::TWindow About = Screen.X().LargestNamed(AboutTitle).Id;
        const auto Allowed = [&] { return Screen.X().AtomList(About, "_NET_WM_ALLOWED_ACTIONS"); };
        QTRY_VERIFY_WITH_TIMEOUT(Allowed().contains("_NET_WM_ACTION_CLOSE"), Patience);
        if (Screen.WindowManager() == "xfwm4")
            QVERIFY2(!Allowed().contains("_NET_WM_ACTION_MINIMIZE"),
                     qPrintable(Allowed().join(' ')));
        if (!Allowed().contains("_NET_WM_ACTION_MINIMIZE"))
            return;
        Screen.X().Iconify(About);
        QTRY_VERIFY_WITH_TIMEOUT(Screen.X().Geometry(About).isEmpty(), Patience);
        QTRY_VERIFY2_WITH_TIMEOUT(Run.WindowRect().isEmpty(),
                                  qPrintable(DescribeRect(Run.WindowRect())), Patience);
    }

    // After the field's message box, the main window has the keyboard again: a click on the
    // collapse button with a digit still missing meets the field's check once more, instead of
    // applying the half-filled field; Escape then reaches the field.
    void theFieldsCheckHoldsAfterItsMessage()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        const int Closed = Run.OuterHeight();
        QVERIFY(Run.Keys({"alt+p", "s"}));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), OpenedHeight(Closed), Patience);
        QVERIFY(Run.Click(FrequencyField));
        QVERIFY(Run.Keys({"End", "BackSpace"}));

        for (int Round = 0; Round < 2; ++Round) {
            QVERIFY(Run.ClickOnly(CollapseButton.center()));
            QTRY_COMPARE_WITH_TIMEOUT(Run.OtherWindows("Padloom").size(), 1u, Patience);
            const TXDisplay::TWindow Box = Run.OtherWindows("Padloom").front().Id;
            QTRY_COMPARE_WITH_TIMEOUT(Screen.Windows().Focused(), Box, Patience);
            QVERIFY(Run.KeysToFocus({"Return"}));
            QTRY_VERIFY_WITH_TIMEOUT(Run.OtherWindows("Padloom").empty(), Patience);
            QCOMPARE(Run.OuterHeight(), OpenedHeight(Closed));
        }

        if (Screen.UnannouncedFrames())
            QTRY_COMPARE_WITH_TIMEOUT(Screen.X().Focused(), Run.MainWindow(), WestonHandOver);
        if (Screen.WindowManager() == "weston")
            QSKIP("on Wayland no program may take the keyboard: once the box closes, Weston gives "
                  "it to no window until a click");
        QVERIFY(Run.KeysToFocus({"Escape"}));
        QVERIFY(Run.ClickOnly(CollapseButton.center()));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OuterHeight(), Closed, Patience);
        QVERIFY(Run.OtherWindows("Padloom").empty());
        const long long Start = Run.FreshWellFormedReads();
        QTRY_VERIFY_WITH_TIMEOUT(Run.WellFormedReads() >= Start + 10, Patience);
        QVERIFY(Run.Report()["intervalMedianMs"].toDouble() >= 40);
    }

    // The box a poll's failure opens at start, before any window is active, belongs to the
    // main window and shows above it with the keyboard. It is wide enough for its whole title
    // beside a title bar's buttons.
    void theMessageBoxFitsItsTitle()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({"378", true}, Error), qPrintable(Error));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OtherWindows("Padloom").size(), 1u, Patience);
        TWindowSystem& Windows = Screen.Windows();
        const TXDisplay::TWindow BoxWindow = Run.OtherWindows("Padloom").front().Id;
        QCOMPARE(Windows.TransientFor(BoxWindow), Run.MainWindow());
        // Its icon shows on the screen: nothing covers it.
        QTRY_VERIFY_WITH_TIMEOUT(ShowsErrorIcon(Windows.Grab(Windows.Geometry(BoxWindow))),
                                 Patience);
        QTRY_COMPARE_WITH_TIMEOUT(Windows.Focused(), BoxWindow, Patience);
        const QRect Box = Run.OtherWindows("Padloom").front().Rect;
        // "Padloom" in a title font of about 16 pixels, and three buttons as wide as the bar.
        QVERIFY2(Box.width() >= 60 + 3 * 24, qPrintable(DescribeRect(Box)));
        // Where the box has a title bar, its title is drawn at least as wide as the same title
        // on the main window's bar, which has room for it, once the box is gone. Weston's frames
        // for X programs carry a shadow above the bar, which this reading of the bar would take in.
        const TXDisplay::TTopLevel Framed = Run.OtherWindows("Padloom").front();
        if (Framed.Rect.top() > Framed.Frame.top() && !Screen.UnannouncedFrames()) {
            // Each title is looked at once it keeps still: windows fade in and out over
            // others, and a busy program draws its bar late.
            int Seen = -1;
            QElapsedTimer SeenFor;
            const auto Still = [&](const TXDisplay::TTopLevel& Window) {
                const int Now = TitleWidth(Windows, Window);
                if (std::exchange(Seen, Now) != Now || !SeenFor.isValid())
                    SeenFor.start();
                return Now > 0 && SeenFor.hasExpired(StillMs);
            };
            const TXDisplay::TTopLevel Shown = Run.OtherWindows("Padloom").front();
            QTRY_VERIFY_WITH_TIMEOUT(Still(Shown), Patience);
            const int OnTheBox = Seen;
            QVERIFY(Run.KeysToFocus({"Return"}));
            QTRY_VERIFY_WITH_TIMEOUT(Run.OtherWindows("Padloom").empty(), Patience);
            // Active, so that its title shows as the box's did.
            Windows.Focus(Run.MainWindow());
            Seen = -1;
            SeenFor.invalidate();
            QTRY_VERIFY_WITH_TIMEOUT(Still(Main(Screen, Run)), Patience);
            // A window manager may draw an active title a pixel bolder, and tell the box from
            // the main window by a number after the title (KWin's "Padloom <2>"); a cut title
            // is narrower than the whole one.
            QVERIFY2(
                OnTheBox >= Seen - 1,
                qPrintable(
                    QString("%1 px on the box, %2 on the main window").arg(OnTheBox).arg(Seen)));
        }
    }

    // The box a poll's failure opens at start lies above the main window in the compositor's
    // own stack, belongs to it and has the keyboard, as the compositor tells it: judged without
    // reading the main window's content, which a compositor that leaves Qt its title bars
    // (GNOME) cannot tell apart from the bar.
    void theStartUpBoxIsOnTop()
    {
        const auto* Reporting = dynamic_cast<const TReportingCompositor*>(&Screen.Windows());
        if (!Reporting)
            QSKIP("this window system tells no stacking: theMessageBoxFitsItsTitle judges the box");
        QTemporaryDir Folder;
        QVERIFY(mkfifo(QFile::encodeName(Folder.filePath("pad")).constData(), 0600) == 0);
        QProcess Tool;
        QVERIFY(StartVirtualPad(Tool, Screen, Folder,
                                {"--commands", Folder.filePath("pad"), "--refuse-access"}));
        const auto End = qScopeGuard([&] {
            Tool.terminate();
            Tool.waitForFinished(Patience);
        });
        TWindowSystem& Windows = Screen.Windows();
        QTRY_COMPARE_WITH_TIMEOUT(Windows.TopLevelsNamed("Padloom").size(), 2u, StartPatience);
        const TXDisplay::TWindow Main = Windows.LargestNamed("Padloom").Id;
        TXDisplay::TWindow Box = 0;
        for (const TXDisplay::TTopLevel& Window : Windows.TopLevelsNamed("Padloom"))
            if (Window.Id != Main)
                Box = Window.Id;
        QCOMPARE(Windows.TransientFor(Box), Main);
        const auto Stack = [&] { return Reporting->Stacking(); };
        const auto Above = [&] {
            const std::vector<TXDisplay::TWindow> Order = Stack();
            const auto At = [&](TXDisplay::TWindow Window) {
                return std::find(Order.begin(), Order.end(), Window) - Order.begin();
            };
            return At(Box) > At(Main);
        };
        QTRY_VERIFY_WITH_TIMEOUT(Above(), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(Windows.Focused(), Box, Patience);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsErrorIcon(Windows.Grab(Windows.Frame(Box))), Patience);
        // Enter reaches it: it closes, and the program goes on.
        QVERIFY(Windows.Keys({"Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(Windows.TopLevelsNamed("Padloom").size(), 1u, Patience);
        QCOMPARE(Tool.state(), QProcess::Running);
    }

    // The pad's window fixes its size, as tiling window managers need to float it. Started in
    // a Wayland session, the virtual pad runs both windows through XWayland, says so, and puts
    // its window beside the program's.
    void padWindowFloatsBesideTheProgram_data()
    {
        QTest::addColumn<bool>("Wayland");
        QTest::newRow("X session") << false;
        QTest::newRow("Wayland session with XWayland") << true;
    }

    void padWindowFloatsBesideTheProgram()
    {
        QFETCH(bool, Wayland);
        if (Wayland && Screen.NativeWayland())
            QSKIP("the programs run natively on this compositor: a Wayland session with its "
                  "XWayland is the _xwayland runs'");
        // Room beside the program's window.
        TVirtualScreen Own;
        QString Error;
        QVERIFY2(Own.Start(Error, {1280, 1024}, 120), qPrintable(Error));
        QTemporaryDir Folder;
        QProcess Tool;
        QMap<QString, QString> Variables;
        if (Wayland)
            Variables = {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", ""}};
        QVERIFY(StartVirtualPad(Tool, Own, Folder, {"--window"}, Variables));
        const auto End = qScopeGuard([&] {
            Tool.terminate();
            Tool.waitForFinished(Patience);
        });
        TWindowSystem& Windows = Own.Windows();
        QTRY_VERIFY_WITH_TIMEOUT(Windows.LargestNamed("Virtual pad").Id &&
                                     Windows.LargestNamed("Padloom").Id,
                                 StartPatience);
        const TXDisplay::TWindow Pad = Windows.LargestNamed("Virtual pad").Id;
        const QSize Minimum = Windows.MinimumSize(Pad);
        QVERIFY(!Minimum.isEmpty());
        QCOMPARE(Windows.MaximumSize(Pad), Minimum);
        QFile Output(Folder.filePath("output.txt"));
        QVERIFY(Output.open(QIODevice::ReadOnly));
        QCOMPARE(Output.readAll().contains("XWayland"), Wayland);
        if (Own.NativeWayland())
            QSKIP("on Wayland no program places its windows: the compositor puts the pad's "
                  "window where it likes, over the program's at times");
        // Where frames carry a shadow that shows nothing, the shadows may overlap.
        const auto Shown = [&](const QString& Title) {
            const TXDisplay::TTopLevel Window = Windows.LargestNamed(Title);
            return Own.UnannouncedFrames() ? Window.Rect : Window.Frame;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!Shown("Virtual pad").intersects(Shown("Padloom")),
                                  qPrintable("pad " + DescribeRect(Shown("Virtual pad")) +
                                             ", program " + DescribeRect(Shown("Padloom"))),
                                  Patience);
    }

private:
    TVirtualScreen Screen;
};

QTEST_GUILESS_MAIN(TestE2eWindows)
#include "test_e2e_windows.moc"
