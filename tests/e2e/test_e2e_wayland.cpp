#include "PadloomRun.h"
#include "Weston.h"

#include <QFile>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The real program as a native Wayland client of Weston, whose windows Qt decorates itself:
// its title bar offers a maximise even on a window of fixed size.

namespace
{

constexpr int Patience = 15000;      // ms: the longest any condition may take to come true
constexpr int StartPatience = 15000; // ms: both programs starting on a busy machine

// Where Qt's own title bar, 30 pixels high, has its maximise button, from the window's top
// right corner, as measured on the screen.
constexpr QPoint MaximiseButton(-40, 15);

QString Output(const QTemporaryDir& Folder)
{
    QFile File(Folder.filePath("output.txt"));
    return File.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(File.readAll()) : QString();
}

} // namespace

class TestE2eWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("weston").isEmpty())
            QSKIP("weston is not installed (scripts/setup --all installs it)");
        const QString Plugin =
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so";
        if (!QFile::exists(Plugin))
            QSKIP("Qt's Wayland platform is not installed (scripts/setup --all installs it)");
        QString Error;
        QVERIFY2(Screen.Start(Error), qPrintable(Error));
        QVERIFY2(Compositor.Start(Screen.Name(), Screen.X(), false, Error), qPrintable(Error));
    }

    // A click on the maximise button: the compositor maximises the window, the window asks
    // to be restored and is, at its size and place, and goes on; Wayland's own trace of the
    // program's requests and events shows each step.
    void maximisingTheFixedWindowIsUndone()
    {
        QTemporaryDir Folder;
        QProcess Tool;
        const QMap<QString, QString> Native{{"QT_QPA_PLATFORM", "wayland"},
                                            {"WAYLAND_DISPLAY", Compositor.WaylandDisplay()},
                                            {"WAYLAND_DEBUG", "client"},
                                            {"DISPLAY", ""}};
        QVERIFY(StartVirtualPad(Tool, Screen, Folder, {"--json", Folder.filePath("report.json")},
                                Native));
        const auto End = qScopeGuard([&] {
            Tool.terminate();
            Tool.waitForFinished(Patience);
        });
        // The main window, up and painted, the same on two looks in a row.
        QRect Window;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const std::vector<QRect> Shown = Compositor.Windows();
                const bool Same = Shown.size() == 1 && Shown.front() == Window;
                Window = Shown.empty() ? QRect() : Shown.front();
                return Same && Window.width() > 300;
            }(),
            StartPatience);

        QVERIFY(Compositor.Click(Window.topRight() + MaximiseButton));
        const auto Trace = [&] { return Output(Folder); };
        QTRY_VERIFY_WITH_TIMEOUT(Trace().contains("set_maximized()"), Patience);
        QTRY_VERIFY2_WITH_TIMEOUT(Trace().contains("unset_maximized()"),
                                  qPrintable(Trace().right(1500)), Patience);
        QTRY_VERIFY2_WITH_TIMEOUT(Compositor.Windows().size() == 1 &&
                                      Compositor.Windows().front() == Window,
                                  qPrintable(DescribeRect(Compositor.Windows().front())), Patience);

        // It goes on drawing itself, answers the keyboard, and grows for its settings as
        // before; a window the compositor still counted maximised would be ended at its
        // next picture.
        QVERIFY(Compositor.Keys({"alt+p", "s"}));
        QTRY_VERIFY2_WITH_TIMEOUT(Compositor.Windows().front().height() > Window.height() ||
                                      Tool.state() == QProcess::NotRunning,
                                  qPrintable(DescribeRect(Compositor.Windows().front())), Patience);
        QVERIFY2(Tool.state() == QProcess::Running && !Trace().contains("Protocol error"),
                 qPrintable(Trace().right(1500)));
        QCOMPARE(Compositor.Windows().front().width(), Window.width());
    }

private:
    TVirtualScreen Screen;
    TWeston Compositor;
};

QTEST_GUILESS_MAIN(TestE2eWayland)
#include "test_e2e_wayland.moc"
