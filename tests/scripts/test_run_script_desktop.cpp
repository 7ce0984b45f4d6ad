#include "OrdinaryAccount.h"
#include "PadloomRun.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// scripts/run as the README has a user run it: from a clean clone, as an ordinary account (an
// unprivileged account when the tests run as root), in a desktop session. It builds the two
// programs and starts Padloom on the virtual pad, where a key held in the pad's window sinks its
// tile.

namespace
{

constexpr int BuildPatienceMs = 20 * 60 * 1000; // a first build on a loaded machine
constexpr int Patience = 10000;
const QString PadTitle = "Virtual pad";

// Runs a command to its end; false when it fails.
bool Run(const QString& Program, const QStringList& Arguments)
{
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.start(Program, Arguments);
    return Process.waitForFinished(Patience * 6) && Process.exitStatus() == QProcess::NormalExit &&
           Process.exitCode() == 0;
}

} // namespace

class TestRunScriptDesktop : public QObject
{
    Q_OBJECT

private slots:
    void startsThePadForAnOrdinaryUser()
    {
        if (!QFileInfo::exists(PADLOOM_SOURCE_DIR "/.git"))
            QSKIP("the sources are no git clone: there is nothing to clone from");
        TVirtualScreen Screen;
        QString Error;
        // Room for the pad's window beside Padloom's and the settings it opens into.
        QVERIFY2(Screen.Start(Error, {1280, 1024}), qPrintable(Error));
        QTemporaryDir Folder;
        QVERIFY(Folder.isValid());
        const QString Clone = Folder.filePath("padloom");
        QVERIFY(Run("git", {"clone", "--quiet", PADLOOM_SOURCE_DIR, Clone}));
        if (const auto Account = OrdinaryAccount())
            QVERIFY(Run("chown", {"-R", QString("%1:%2").arg(Account->Uid).arg(Account->Gid),
                                  Folder.path()}));

        TPadloomRun Padloom(Screen);
        TPadloomRun::TOptions Options;
        Options.Command = {Clone + "/scripts/run"};
        Options.WorkingFolder = Clone;
        Options.StartPatienceMs = BuildPatienceMs;
        QVERIFY2(Padloom.Start(Options, Error), qPrintable(Error));

        TWindowSystem& Windows = Screen.Windows();
        QTRY_VERIFY_WITH_TIMEOUT(Windows.LargestNamed(PadTitle).Id, Patience);
        const TXDisplay::TWindow Pad = Windows.LargestNamed(PadTitle).Id;
        Windows.Focus(Pad);
        QVERIFY(RunTool(Screen.Name(), "xdotool", {"keydown", "a"}));
        const TTileReading OnlyA{{"Btn_A"}, {}};
        QTRY_VERIFY2_WITH_TIMEOUT(Padloom.Tiles() == OnlyA, qPrintable(Describe(Padloom.Tiles())),
                                  Patience);
        Windows.Focus(Pad);
        QVERIFY(RunTool(Screen.Name(), "xdotool", {"keyup", "a"}));
        QTRY_VERIFY2_WITH_TIMEOUT(Padloom.Tiles() == TTileReading{},
                                  qPrintable(Describe(Padloom.Tiles())), Patience);
    }
};

QTEST_GUILESS_MAIN(TestRunScriptDesktop)
#include "test_run_script_desktop.moc"
