/*
 * Checks how an error reaches the user: the trailing period DisplayedErrorText adds, and Guard,
 * which runs a handler, returns whether it completed and shows an escaping exception in a message
 * box. ReadNextBox polls for that box from inside the box's own event loop, records it into a
 * TShownBox and closes it with OK.
 */
#include "Application.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace
{

// What one error display showed; it is read and dismissed from inside its own event loop.
struct TShownBox {
    QString Title;
    QString Text;
    // Stays NoIcon if no box was ever read, so the Critical check then fails.
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
};

// Arms a check that reads the next message box as soon as it is up and closes it with OK.
void ReadNextBox(TShownBox& Shown)
{
    auto* Poll = new QTimer;
    // Using Poll as the context ends the connection when the timer is deleted.
    QObject::connect(Poll, &QTimer::timeout, Poll, [Poll, &Shown] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!Box)
            return;
        // Read before clicking OK, which closes the box.
        Shown = {Box->windowTitle(), Box->text(), Box->icon(), Box->standardButtons()};
        Box->button(QMessageBox::Ok)->click();
        // deleteLater, since the timer is still inside its own timeout handler.
        Poll->deleteLater();
    });
    Poll->start(5);
}

} // namespace

class TestErrorDisplay : public QObject
{
    Q_OBJECT

private slots:
    void aPeriodIsAppendedUnlessTheTextEndsInOneOrBelow_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Division by zero"
                               << "Division by zero.";
        QTest::newRow("ends in a quote") << "'' is not a valid integer value"
                                         << "'' is not a valid integer value.";
        QTest::newRow("ends in a period") << "Done."
                                          << "Done.";
        QTest::newRow("ends in a space") << "Trailing "
                                         << "Trailing ";
        QTest::newRow("ends in a comma") << "List,"
                                         << "List,";
        QTest::newRow("ends in a hyphen") << "Dash-"
                                          << "Dash-";
        // The period is left off only when the last character sorts at or below '.', as space,
        // comma and hyphen do; '/' sorts above it, as do digits and letters.
        QTest::newRow("ends in a slash") << "Path/"
                                         << "Path/.";
        QTest::newRow("ends in a digit") << "Code 7"
                                         << "Code 7.";
        // With no last character, nothing is added.
        QTest::newRow("empty") << ""
                               << "";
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
        TShownBox Shown;
        // Armed before Guard: the box comes up and is closed while Guard runs, before Shown is
        // checked.
        ReadNextBox(Shown);
        bool RanOn = false;
        const bool Completed = TApplication::Instance()->Guard([&] {
            throw std::runtime_error("Privileged instruction");
            // Never reached; RanOn confirms the throw left the handler.
            RanOn = true;
        });
        QVERIFY(!Completed);
        QVERIFY(!RanOn);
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
        // A completed handler leaves no modal box open.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestErrorDisplay Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_error_display.moc"
