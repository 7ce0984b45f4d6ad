/*
 * Checks three pieces the tool uses around a run, all called in this process: TLineAssembler,
 * which cuts bytes fed piece by piece into command lines; Printable, which escapes control bytes
 * and shortens text echoed back; and ReportJson with SummaryLine, which must write numbers with a
 * point even while the C locale writes a comma. The first two are table-driven, each _data row
 * giving the input and the expected outcome. The locale test switches LC_ALL for the whole process
 * and puts it back before any check, so a failing QCOMPARE cannot leave the comma locale in place
 * for the tests after it.
 */
#include "CommandLines.h"
#include "RunReport.h"

#include "DecimalCommaLocale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <string>

// Around a run: the command lines as they arrive, the text echoed back, and the report.
class TestVpadRun : public QObject
{
    Q_OBJECT

private slots:
    void commandLinesAreCutAtTheirNewline_data()
    {
        QTest::addColumn<QStringList>("pieces"); // fed one by one; "<drop>": the writer left
        QTest::addColumn<QStringList>("lines");  // "<too long>" for a refused line
        // Long is expected to be over the assembler's limit and Limit exactly at it, so the rows
        // below test both sides of the boundary.
        const QString Long(5000, 'A');
        const QString Limit(int(TLineAssembler::MaxLine), 'B');
        QTest::newRow("a line in pieces")
            << QStringList{"pre", "ss A", "\n"} << QStringList{"press A"};
        QTest::newRow("no newline yet") << QStringList{"press A"} << QStringList{};
        QTest::newRow("two lines at once")
            << QStringList{"press A\nrelease A\n"} << QStringList{"press A", "release A"};
        // The partial "press Y" must be thrown away at the drop; glued on, the next line would
        // read "press Ypress X".
        QTest::newRow("an unfinished line is dropped, not glued")
            << QStringList{"press Y", "<drop>", "press X\n"} << QStringList{"press X"};
        // The long line arrives split over two pieces, and its newline and the next line share a
        // piece: one refusal, then the next line whole.
        QTest::newRow("too long, refused, the next one kept")
            << QStringList{Long.left(3000), Long.mid(3000) + "\npress X\n"}
            << QStringList{"<too long>", "press X"};
        QTest::newRow("as long as allowed") << QStringList{Limit + "\n"} << QStringList{Limit};
        // No "<too long>" is expected here: a refused line is reported only once its newline
        // arrives, and this one is dropped first.
        QTest::newRow("too long and unfinished, dropped")
            << QStringList{Long, "<drop>", "press X\n"} << QStringList{"press X"};
    }
    void commandLinesAreCutAtTheirNewline()
    {
        QFETCH(QStringList, pieces);
        TLineAssembler Assembler;
        QStringList Lines;
        for (const QString& Piece : pieces) {
            // "<drop>" stands for the writer leaving; DropUnfinished must discard any partial line
            // so the next writer starts fresh.
            if (Piece == "<drop>") {
                Assembler.DropUnfinished();
                continue;
            }
            // Feed returns only the lines this piece completes: none, one or several, each with
            // its text or the TooLong flag.
            for (const TLineAssembler::TLine& Line : Assembler.Feed(Piece.toStdString()))
                Lines << (Line.TooLong ? QString("<too long>") : QString::fromStdString(Line.Text));
        }
        QTEST(Lines, "lines");
    }

    void echoedTextHasNoRawControlBytes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("printable");
        QTest::newRow("plain") << QByteArray("press Q") << "press Q";
        // The escape byte must come out as the four characters \x1b, so a terminal showing the
        // echo is not cleared by it.
        QTest::newRow("terminal escape") << QByteArray("press \x1b[2J") << "press \\x1b[2J";
        QTest::newRow("bell and delete") << QByteArray("a\ab\x7f") << "a\\x07b\\x7f";
        // 100 bytes are cut to the first 80, and "..." marks the cut.
        QTest::newRow("cut at 80 bytes") << QByteArray(100, 'z') << QString(80, 'z') + "...";
    }
    void echoedTextHasNoRawControlBytes()
    {
        QFETCH(QByteArray, text);
        QTEST(QString::fromStdString(Printable(text.toStdString())), "printable");
    }

    void theReportIsJsonInADecimalCommaLocale()
    {
        QTemporaryDir Locales;
        // The comma locale is built into the temporary folder and LOCPATH points glibc at it, so
        // de_DE.UTF-8 can be set even where no such locale is installed.
        QVERIFY(BuildDecimalCommaLocale(Locales.path()));
        qputenv("LOCPATH", Locales.path().toLocal8Bit());
        // Copied into a std::string because the pointer setlocale returns may be overwritten by
        // the next setlocale call.
        const std::string Before = std::setlocale(LC_ALL, nullptr);
        QVERIFY(std::setlocale(LC_ALL, "de_DE.UTF-8"));
        char Probe[16];
        // The probe proves the locale really formats with a comma; without it the test could pass
        // with no comma ever in play.
        std::snprintf(Probe, sizeof Probe, "%.1f", 0.5);
        TProtocolReport Report;
        Report.IntervalMedianMs = 10.7;
        Report.IntervalP90Ms = 12.25;
        Report.ReadsPerSecond = 93.4;
        Report.LastIntervalsMs = {10.125, 9.5};
        TTraceStats Stats;
        Stats.Emulated = 3;
        Stats.StopMicroseconds = 10;
        // Emulated 3 and StopMicroseconds 10 are expected to give tracerMicrosecondsPerAccess as
        // 10 / 3 rounded to two decimals, 3.33.
        const std::string Json = ReportJson(Report, Stats, {}, std::nullopt);
        const std::string Summary = SummaryLine(Report);
        std::setlocale(LC_ALL, Before.c_str());
        qunsetenv("LOCPATH");
        QCOMPARE(Probe, "0,5"); // the locale did write a comma

        QJsonParseError Error;
        const QJsonObject Parsed =
            QJsonDocument::fromJson(QByteArray::fromStdString(Json), &Error).object();
        // Compared as text against a default error, so a failure shows the parser's message
        // instead of a bare code.
        QCOMPARE(Error.errorString(), QJsonParseError().errorString());
        QCOMPARE(Parsed["intervalMedianMs"].toDouble(), 10.7);
        QCOMPARE(Parsed["readsPerSecond"].toDouble(), 93.4);
        QCOMPARE(Parsed["lastIntervalsMs"].toArray(), QJsonArray({10.125, 9.5}));
        QCOMPARE(Parsed["tracerMicrosecondsPerAccess"].toDouble(), 3.33);
        // The p90 of 12.25 must appear as 12.2: the summary keeps one decimal, written with a
        // point.
        QVERIFY2(Summary.find("interval median 10.7 ms, p90 12.2 ms, 93.4 reads/s") !=
                     std::string::npos,
                 Summary.c_str());
    }
};

// No QApplication is made: the code under test needs none.
QTEST_APPLESS_MAIN(TestVpadRun)
#include "test_vpad_run.moc"
