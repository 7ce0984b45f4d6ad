#include "HeightAnswers.h"

#include <QTest>

#include <vector>

// The window system's reports of a slide's heights, as real ones send them: which end the slide
// as refused and which are only late.
class TestHeightAnswers : public QObject
{
    Q_OBJECT

private slots:
    void reports_data()
    {
        QTest::addColumn<std::vector<int>>("Asked");
        QTest::addColumn<std::vector<int>>("Reports");
        // What the last report is taken for; every report before it is no refusal.
        QTest::addColumn<int>("Last");
        using A = THeightAnswers;
        QTest::newRow("each granted")
            << std::vector{206, 212, 218} << std::vector{206, 212, 218} << int(A::Granted);
        QTest::newRow("passed over")
            << std::vector{206, 212, 218} << std::vector{218} << int(A::Granted);
        QTest::newRow("never asked")
            << std::vector{206, 212} << std::vector{206, 209} << int(A::Refused);
        QTest::newRow("last granted once late")
            << std::vector{206, 212, 218} << std::vector{206, 206, 218} << int(A::Granted);
        QTest::newRow("last granted twice")
            << std::vector{206, 212, 218} << std::vector{206, 206, 206} << int(A::Refused);
        // Under load: a newer height granted, then an older grant reported again.
        QTest::newRow("older grant after newer")
            << std::vector{200, 206, 212, 218} << std::vector{200, 212, 206} << int(A::Stale);
        QTest::newRow("passed-over height after newer")
            << std::vector{200, 206, 212, 218} << std::vector{212, 200, 206, 218}
            << int(A::Granted);
        QTest::newRow("nothing waiting")
            << std::vector{206} << std::vector{206, 190} << int(A::Stale);
    }

    void reports()
    {
        QFETCH(std::vector<int>, Asked);
        QFETCH(std::vector<int>, Reports);
        QFETCH(int, Last);
        THeightAnswers Answers;
        for (int Height : Asked)
            Answers.Asked(Height);
        for (std::size_t I = 0; I + 1 < Reports.size(); ++I)
            QVERIFY2(Answers.Reported(Reports[I]) != THeightAnswers::Refused,
                     qPrintable(QString("report %1 (%2)").arg(I).arg(Reports[I])));
        QCOMPARE(int(Answers.Reported(Reports.back())), Last);
    }

    // Under load the height the window had before the change may be reported once more after
    // the first step's: a late answer, while a height never asked still refuses.
    void heightBeforeTheChange()
    {
        THeightAnswers Answers;
        Answers.Began(194);
        Answers.Asked(200);
        Answers.Asked(206);
        QCOMPARE(int(Answers.Reported(200)), int(THeightAnswers::Granted));
        QCOMPARE(int(Answers.Reported(194)), int(THeightAnswers::Stale));
        QCOMPARE(int(Answers.Reported(203)), int(THeightAnswers::Refused));
    }
};

QTEST_APPLESS_MAIN(TestHeightAnswers)
#include "test_height_answers.moc"
