#include "PadloomRun.h"

#include <QDeadlineTimer>
#include <QTest>

// The real program on the virtual pad ends cleanly, however it is asked to, also after the
// system refused it the port.

namespace
{

constexpr int Patience = 15000; // ms: the longest any condition may take to come true

} // namespace

class TestE2eExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString Error;
        QVERIFY2(Screen.Start(Error), qPrintable(Error));
    }

    void endsWithExitCodeZero_data()
    {
        QTest::addColumn<bool>("CloseBox");
        QTest::newRow("close box") << true;
        QTest::newRow("Options > Exit") << false;
    }

    void endsWithExitCodeZero()
    {
        QFETCH(bool, CloseBox);
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({}, Error), qPrintable(Error));
        QTRY_VERIFY_WITH_TIMEOUT(Run.WellFormedReads() > 0, Patience);
        QVERIFY(Run.OtherWindows("Padloom").empty());
        QVERIFY(!ShowsErrorIcon(Run.GrabClient()));
        if (CloseBox)
            Screen.X().RequestClose(Run.MainWindow());
        else
            QVERIFY(Run.Keys({"alt+p", "x"}));
        QVERIFY2(Run.WaitForEnd(Patience), "the program is still running");
        QVERIFY(Run.EndedNormally());
        QCOMPARE(Run.ExitCode(), 0);
        QCOMPARE(Run.Report()["running"].toBool(), false);
        QCOMPARE(Run.Report()["exitStatus"].toInt(-1), 0);
    }

    // Every poll fails where the system refuses port access; the failure is shown once, not
    // once per poll, and the program can still be left through its menu.
    void refusedAccessShowsOneErrorBox()
    {
        TPadloomRun Run(Screen);
        QString Error;
        QVERIFY2(Run.Start({"378", true}, Error), qPrintable(Error));
        QTRY_COMPARE_WITH_TIMEOUT(Run.OtherWindows("Padloom").size(), 1u, Patience);
        const TXDisplay::TWindow Box = Run.OtherWindows("Padloom").front().Id;

        // Sixty polls or so at 20 Hz: no second box may join the first.
        std::size_t MostBoxes = 0;
        for (const QDeadlineTimer Watch(3000); !Watch.hasExpired(); QTest::qWait(50))
            MostBoxes = std::max(MostBoxes, Run.OtherWindows("Padloom").size());
        QCOMPARE(MostBoxes, 1u);

        QTRY_VERIFY_WITH_TIMEOUT(ShowsErrorIcon(Screen.X().Grab(Screen.X().Geometry(Box))),
                                 Patience);

        QVERIFY(Run.Keys(Box, {"Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(Run.OtherWindows("Padloom").empty(), Patience);
        QVERIFY(Run.Keys({"alt+p", "x"}));
        QVERIFY2(Run.WaitForEnd(Patience), "the program is still running");
        QVERIFY(Run.EndedNormally());
        QCOMPARE(Run.ExitCode(), 0);
        QCOMPARE(Run.Report()["wellFormed"].toInteger(), 0);
    }

private:
    TVirtualScreen Screen;
};

QTEST_GUILESS_MAIN(TestE2eExit)
#include "test_e2e_exit.moc"
