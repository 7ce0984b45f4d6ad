/*
 * Checks how TTimer's interval setting affects its remaining time. The same interval keeps the
 * countdown and a different one restarts it. A disabled timer reports -1 and still ticks once
 * enabled. An interval below MinimumInterval is stored as asked but counts down from that floor.
 */
#include "Application.h"
#include "Timer.h"

#include <QSignalSpy>
#include <QTest>

class TestTimer : public QObject
{
    Q_OBJECT

    static constexpr int Patience = 5000; // ms

private slots:
    void anEqualIntervalLeavesTheCountdownAloneADifferentOneRestartsIt()
    {
        TTimer Timer;
        Timer.SetInterval(100000);
        QVERIFY(Timer.Enabled());
        // Waits until at least 10 ms have passed, so a restart would show as a jump back above
        // 99990.
        QTRY_VERIFY_WITH_TIMEOUT(Timer.RemainingTime() < 99990, Patience);

        Timer.SetInterval(100000);
        QVERIFY(Timer.RemainingTime() < 99990);

        Timer.SetInterval(200000);
        QVERIFY(Timer.RemainingTime() > 100000);
    }

    void aDisabledTimerKeepsItsIntervalAndDoesNotTick()
    {
        TTimer Timer;
        Timer.SetEnabled(false);
        Timer.SetInterval(20);
        QCOMPARE(Timer.Interval(), 20);
        QCOMPARE(Timer.RemainingTime(), -1);

        QSignalSpy Ticks(&Timer, &TTimer::OnTimer);
        Timer.SetEnabled(true);
        QVERIFY(Ticks.wait(Patience));
    }

    void aRequestBelowTheFloorIsKeptButTicksAtTheFloor()
    {
        TTimer Timer;
        Timer.SetInterval(1);
        QCOMPARE(Timer.Interval(), 1);
        QVERIFY(Timer.RemainingTime() > 1);
        QVERIFY(Timer.RemainingTime() <= TTimer::MinimumInterval);
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestTimer Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_timer.moc"
