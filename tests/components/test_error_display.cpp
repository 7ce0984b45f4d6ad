/*
 * Checks how a caught error becomes a message box: the text gets a closing period unless its last
 * character is one of those that keep it as it is, and Guard runs a handler, shows one critical Ok
 * box with the application's title when the handler throws, and then reports whether the handler
 * ran to its end.
 */
#include "Application.h"
#include "MessageBoxReader.h"

#include <QMessageBox>
#include <QTest>

#include <stdexcept>

class TestErrorDisplay : public QObject
{
    Q_OBJECT

private slots:
    // In this table space, comma, hyphen and period keep the text unchanged, while slash, digit
    // and letter get a period; empty text stays empty.
    void aPeriodIsAppendedUnlessTheTextEndsInOneOrBelow_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("plain")            << "Division by zero" << "Division by zero.";
        QTest::newRow("ends in a quote")  << "'' is not a valid integer value"
                                          << "'' is not a valid integer value.";
        QTest::newRow("ends in a period") << "Done."            << "Done.";
        QTest::newRow("ends in a space")  << "Trailing "        << "Trailing ";
        QTest::newRow("ends in a comma")  << "List,"            << "List,";
        QTest::newRow("ends in a hyphen") << "Dash-"            << "Dash-";
        QTest::newRow("ends in a slash")  << "Path/"            << "Path/.";
        QTest::newRow("ends in a digit")  << "Code 7"           << "Code 7.";
        QTest::newRow("empty")            << ""                 << "";
        // clang-format on
    }
    void aPeriodIsAppendedUnlessTheTextEndsInOneOrBelow()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(DisplayedErrorText(message), shown);
    }

    void anEscapingErrorAbandonsTheHandlerAndIsShownOnce()
    {
        TApplication::Instance()->SetTitle("Padloom");
        // Created before Guard runs, so the box that the thrown error brings up is recorded
        // instead of waiting for a user.
        TBoxReader Shown;
        bool RanOn = false;
        const bool Completed = TApplication::Instance()->Guard([&] {
            throw std::runtime_error("Privileged instruction");
            RanOn = true;
        });
        QVERIFY(!Completed);
        // The throw leaves the handler at once, so no step after it runs.
        QVERIFY(!RanOn);
        QCOMPARE(Shown.Count, 1);
        QCOMPARE(Shown.Title, QString("Padloom"));
        QCOMPARE(Shown.Text, QString("Privileged instruction."));
        QCOMPARE(Shown.Icon, QMessageBox::Critical);
        QCOMPARE(Shown.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void aHandlerThatCompletesShowsNothing()
    {
        bool Ran = false;
        QVERIFY(TApplication::Instance()->Guard([&] { Ran = true; }));
        QVERIFY(Ran);
        // With no error, no modal box is left open.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

int main(int Argc, char** Argv)
{
    // The message box reads the title set through this application object.
    TApplication Application(Argc, Argv);
    TestErrorDisplay Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_error_display.moc"
