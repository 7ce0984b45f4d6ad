#include "Application.h"
#include "Timer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

class TestTimer : public QObject
{
    Q_OBJECT

    static constexpr int Patience = 5000; // ms
    static constexpr int Watched = 12;    // ticks after a change of interval

private slots:
    void anEqualIntervalLeavesTheCountdownAloneADifferentOneRestartsIt()
    {
        TTimer Timer;
        Timer.SetInterval(100000);
        QVERIFY(Timer.Enabled());
        QTRY_VERIFY_WITH_TIMEOUT(Timer.RemainingTime() < 99990, Patience);

        Timer.SetInterval(100000);
        QVERIFY(Timer.RemainingTime() < 99990);

        Timer.SetInterval(200000);
        QVERIFY(Timer.RemainingTime() > 100000);
    }

    // Ticks come every interval, never early, and the first one after a change of interval one
    // new interval after the change, not one the old countdown had left.
    void ticksKeepToTheirTimes_data()
    {
        QTest::addColumn<int>("Before");
        QTest::addColumn<int>("After");
        // Where timers of Qt's default type came 325, 140 or 149, and 80 ms apart.
        QTest::newRow("3 Hz from 20 Hz") << 50 << 333;
        QTest::newRow("7 Hz from 3 Hz") << 333 << 142;
        QTest::newRow("12 Hz from 7 Hz") << 142 << 83;
        QTest::newRow("22 Hz from 12 Hz") << 83 << 45;
    }

    void ticksKeepToTheirTimes()
    {
        QFETCH(int, Before);
        QFETCH(int, After);
        TTimer Timer;
        Timer.SetInterval(Before);
        QSignalSpy Ticks(&Timer, &TTimer::OnTimer);
        QVERIFY(Ticks.wait(Patience));

        QElapsedTimer Clock;
        std::vector<double> Times;
        connect(&Timer, &TTimer::OnTimer, &Timer,
                [&] { Times.push_back(static_cast<double>(Clock.nsecsElapsed()) / 1e6); });
        // Half way through the old countdown.
        QTest::qWait(Before / 2);
        Clock.start();
        Timer.SetInterval(After);
        QTRY_VERIFY_WITH_TIMEOUT(Times.size() >= std::size_t{Watched}, Patience + Watched * After);

        // Tick K is due K + 1 intervals after the change. A busy machine delivers some ticks
        // late, but none early, and the ticks keep to their times instead of drifting: Qt's
        // default timers came early at 333, 83 and 45 ms and drifted late at 142 ms. How late
        // they come on a quiet machine is a benchmark's business.
        QString Seen;
        std::vector<double> Late;
        for (std::size_t K = 0; K < Times.size(); ++K) {
            Late.push_back(Times[K] - static_cast<double>(K + 1) * After);
            Seen += QString::number(Late.back(), 'f', 2) + " ";
        }
        QVERIFY2(*std::min_element(Late.begin(), Late.end()) >= -0.5,
                 qPrintable("ms late: " + Seen));
        // Drifting by 5 ms a tick, the last half would all be late by 30 ms and more; on time,
        // a load that delays some ticks leaves at least one of six near its time.
        QVERIFY2(*std::min_element(Late.end() - Watched / 2, Late.end()) <= 12,
                 qPrintable("ms late: " + Seen));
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
