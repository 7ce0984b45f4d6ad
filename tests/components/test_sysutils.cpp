/*
 * Checks the Trim, StrToInt and IntDiv helpers with Qt Test's data-driven rows. Each _data slot
 * declares columns and rows, and QFETCH reads them in the matching slot, which runs once per row.
 * Refused conversions must throw EConvertError quoting the input, and division by zero must throw
 * EDivByZero. QTEST_APPLESS_MAIN runs the slots without an application object.
 */
#include "SysUtils.h"

#include <QTest>

class TestSysUtils : public QObject
{
    Q_OBJECT

private slots:
    void trimStripsSpacesAndControlCharactersAtBothEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        // clang-format off
        QTest::newRow("two digits")       << "20"    << "20";
        QTest::newRow("space before")     << " 5"    << "5";
        QTest::newRow("space after")      << "5 "    << "5";
        QTest::newRow("only spaces")      << "  "    << "";
        QTest::newRow("tab and newline")  << "\t7\n" << "7";
        QTest::newRow("inner space kept") << " 1 2 " << "1 2";
        // clang-format on
    }
    void trimStripsSpacesAndControlCharactersAtBothEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(Trim(text), trimmed);
    }

    void strToIntReadsDecimalIntegers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("20") << "20" << 20;
        QTest::newRow("leading zero") << "05" << 5;
        QTest::newRow("zero") << "00" << 0;
        QTest::newRow("signed") << "-12" << -12;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        // Written as -2147483647 - 1 because 2147483648 does not fit an int, so negating that
        // literal would not give an int.
        QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    }
    void strToIntReadsDecimalIntegers()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(StrToInt(text), value);
    }

    void strToIntRefusesAnythingElseNamingTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("sign alone") << "-";
        QTest::newRow("inner space") << "1 2";
        QTest::newRow("letters") << "1a";
        // One past the largest int, so an overflow must be refused rather than wrapped.
        QTest::newRow("too large") << "2147483648";
    }
    void strToIntRefusesAnythingElseNamingTheText()
    {
        QFETCH(QString, text);
        try {
            StrToInt(text);
            // Reached only when StrToInt returns instead of throwing.
            QFAIL("no error raised");
        } catch (const EConvertError& Error) {
            QCOMPARE(QString::fromUtf8(Error.what()),
                     QString("'%1' is not a valid integer value").arg(text));
        }
    }

    void intDivTruncatesAndRefusesZero()
    {
        QCOMPARE(IntDiv(1000, 3), 333);
        QCOMPARE(IntDiv(1000, 7), 142);
        // Gives -3, truncation toward zero, where flooring would give -4.
        QCOMPARE(IntDiv(-7, 2), -3);
        try {
            IntDiv(1000, 0);
            QFAIL("no error raised");
        } catch (const EDivByZero& Error) {
            QCOMPARE(QByteArray(Error.what()), QByteArray("Division by zero"));
        }
    }
};

QTEST_APPLESS_MAIN(TestSysUtils)
#include "test_sysutils.moc"
