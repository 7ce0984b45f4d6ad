/*
 * Drives the settings row's frequency field with a seeded random sequence of key presses, pastes
 * and caret moves, and checks its text after every step. initTestCase fixes the seed, shows the
 * row and puts the focus in the field, which every later step relies on. The single test slot then
 * replays the steps from a generator seeded with that seed, so one seed always gives the same
 * sequence. Note keeps the latest steps, and Where folds them, the seed and the step number into
 * each failure message.
 */
#include "Application.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "FocusRefusal.h"
#include "MaskEdit.h"
#include "MessageBoxReader.h"
#include "SettingsRow.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <array>
#include <memory>
#include <random>

// The frequency field under a long run of random edits: typing, deleting, pasting, moving the
// caret and the selection, Escape, Enter and leaving the field. Whatever the order, its text
// keeps two positions, each a digit or a space, and leaving it either passes or is refused with
// the message and the focus back in the field. Each run draws a new seed unless
// PADLOOM_MASKEDIT_SEED gives one; a failure names the seed and the last steps.

namespace
{

// The exact text the refusal box must show; it is compared whole against the text the reader
// records.
const QString Refusal = "Invalid input value.  Use escape key to abandon changes.";
// Number of random steps in one run; the same seed replays the same steps, so a shorter run
// repeats the start of a longer one.
constexpr int Steps = 3000;

// True only for exactly two characters, each a space or an ASCII digit; for example "4 " passes,
// while "4" and "a5" fail.
bool WellFormed(const QString& Text)
{
    if (Text.size() != 2)
        return false;
    for (const QChar Character : Text)
        if (Character != QChar(' ') && !(Character >= QChar('0') && Character <= QChar('9')))
            return false;
    return true;
}

} // namespace

class TestMaskEditRandom : public QObject
{
    Q_OBJECT

    std::unique_ptr<TSettingsRow> Row;
    // Points at a widget inside Row, so it is usable only while Row lives; cleanupTestCase resets
    // Row after the tests.
    TMaskEdit* Edit = nullptr;
    // Set once in initTestCase, then used both to seed the step generator and in every failure
    // message.
    quint32 Seed = 0;
    QStringList Recent; // the last steps, for the failure message

    // The seed appears twice, so the message itself shows the variable setting that replays the
    // run.
    QByteArray Where(int Step) const
    {
        return QString("seed %1 (PADLOOM_MASKEDIT_SEED=%1 repeats it), step %2, last steps: %3")
            .arg(Seed)
            .arg(Step)
            .arg(Recent.join(", "))
            .toUtf8();
    }

    void Note(const QString& Step)
    {
        Recent << Step;
        // Keeps only the 12 most recent steps, dropping the oldest, so the message stays short
        // over thousands of steps.
        if (Recent.size() > 12)
            Recent.removeFirst();
    }

    // Clicks two pixels in from the left edge, half way down, to put the focus back in the field.
    void ClickInto() { QTest::mouseClick(Edit, Qt::LeftButton, {}, QPoint(2, Edit->height() / 2)); }

private slots:
    void initTestCase()
    {
        const QByteArray Given = qgetenv("PADLOOM_MASKEDIT_SEED");
        // An unset or empty variable draws a fresh seed; otherwise toUInt parses it, and text that
        // is not a number gives 0, which is then used as the seed.
        Seed = Given.isEmpty() ? QRandomGenerator::global()->generate() : Given.toUInt();
        TApplication::Instance()->SetTitle("Padloom");
        Row = std::make_unique<TSettingsRow>();
        Edit = Row->EDFreq;
        Row->show();
        Row->activateWindow();
        // Every step sends keys to Edit, so the window must be active and the field focused before
        // the test slot runs.
        QVERIFY(QTest::qWaitForWindowActive(Row.get()));
        ClickInto();
        QTRY_VERIFY_WITH_TIMEOUT(Edit->hasFocus(), 2000);
    }

    void cleanupTestCase()
    {
        // Repeats the seed in a warning when any check failed, before the row is destroyed.
        if (QTest::currentTestFailed())
            qWarning("random frequency field run failed with seed %u", Seed);
        Row.reset();
    }

    void randomEditsKeepTheMaskAndLeavingIsCheckedEveryTime()
    {
        // The step sequence depends only on Seed, so one value replays the same run.
        std::mt19937 Random(Seed);
        // Returns a uniform integer in 0..Count-1; Count must be at least 1.
        const auto Pick = [&](int Count) {
            return std::uniform_int_distribution<int>(0, Count - 1)(Random);
        };
        // Forty of the 45 characters are digits, four copies of each; the other five are a letter,
        // a space, a minus sign, a dot and another letter.
        const QString Typable = "0123456789012345678901234567890123456789a -.x";
        // Includes an empty clip, clips longer than the two positions and clips with characters
        // other than digits.
        const std::array<QString, 9> Clips{"", "7", "42", "123", "a", " 5", "99", "0", "4x"};
        // Left and Right appear twice, so each is drawn twice as often as the other moves.
        const std::array<Qt::Key, 8> Moves{Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
                                           Qt::Key_End,  Qt::Key_Up,    Qt::Key_Down,
                                           Qt::Key_Left, Qt::Key_Right};
        int Leaves = 0;
        int Refusals = 0;

        for (int Step = 0; Step < Steps; ++Step) {
            // Kind picks the action by range out of 100: 35 typing, 15 deleting, 10 pasting, 15
            // moving, 5 caret, 5 Escape, 3 Enter and 12 Tab.
            const int Kind = Pick(100);
            if (Kind < 35) {
                const QChar Character = Typable[Pick(Typable.size())];
                Note(QString("type '%1'").arg(Character));
                QTest::keyClicks(Edit, QString(Character));
            } else if (Kind < 50) {
                const bool Forward = Pick(2) == 0;
                Note(Forward ? "Delete" : "Backspace");
                QTest::keyClick(Edit, Forward ? Qt::Key_Delete : Qt::Key_Backspace);
            } else if (Kind < 60) {
                const QString Clip = Clips[Pick(Clips.size())];
                // The clipboard is filled before the key press; either Ctrl+V or Shift+Insert then
                // pastes it.
                QApplication::clipboard()->setText(Clip);
                const bool ControlV = Pick(2) == 0;
                Note(QString("paste '%1'").arg(Clip));
                if (ControlV)
                    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
                else
                    QTest::keyClick(Edit, Qt::Key_Insert, Qt::ShiftModifier);
            } else if (Kind < 75) {
                const Qt::Key Key = Moves[Pick(Moves.size())];
                const bool Select = Pick(3) == 0;
                // The key is logged in hexadecimal, so Shift+Left shows as "move shift+1000012".
                Note(QString("move %1%2").arg(Select ? "shift+" : "").arg(int(Key), 0, 16));
                QTest::keyClick(Edit, Key, Select ? Qt::ShiftModifier : Qt::NoModifier);
            } else if (Kind < 80) {
                // Positions 0, 1 and 2 cover both characters and the end of the two-character
                // text.
                const int Caret = Pick(3);
                Note(QString("caret %1").arg(Caret));
                Edit->setCursorPosition(Caret);
            } else if (Kind < 85) {
                Note("Escape");
                QTest::keyClick(Edit, Qt::Key_Escape);
            } else if (Kind < 88) {
                Note("Enter");
                // The reader is created before the key press so that it sees any box the press
                // raises.
                TBoxReader Reader;
                // Whether a refusal is due is decided from the field's state before the key
                // reaches it.
                const bool MustRefuse = Edit->isModified() && Edit->FirstEmptyRequired() >= 0;
                QTest::keyClick(Edit, Qt::Key_Return);
                if (MustRefuse) {
                    // Waits for one box, then for it to close and the focus restoring to finish,
                    // before the window is activated again.
                    QTRY_VERIFY2_WITH_TIMEOUT(Reader.Count == 1, Where(Step), 2000);
                    QVERIFY2(Reader.Text == Refusal, Where(Step));
                    QTRY_VERIFY2_WITH_TIMEOUT(!QApplication::activeModalWidget(), Where(Step),
                                              2000);
                    QTRY_VERIFY2_WITH_TIMEOUT(!TFocusRefusal::Pending(), Where(Step), 2000);
                    Row->activateWindow();
                    QVERIFY2(QTest::qWaitForWindowActive(Row.get()), Where(Step));
                }
                // Enter keeps the focus in the field, refused or not.
                QVERIFY2(Edit->hasFocus(), Where(Step));
            } else {
                // Leaves counts every Tab and Refusals the refused ones; both go into the closing
                // summary.
                ++Leaves;
                Note("Tab");
                const bool MustRefuse = Edit->isModified() && Edit->FirstEmptyRequired() >= 0;
                TBoxReader Reader;
                QTest::keyClick(Edit, Qt::Key_Tab);
                if (MustRefuse) {
                    ++Refusals;
                    // Checked right after the key press and before waiting for the box, so the
                    // focus must already be back in the field.
                    QVERIFY2(Edit->hasFocus(), Where(Step));
                    QTRY_VERIFY2_WITH_TIMEOUT(Reader.Count == 1, Where(Step), 2000);
                    QVERIFY2(Reader.Text == Refusal, Where(Step));
                    QTRY_VERIFY2_WITH_TIMEOUT(!QApplication::activeModalWidget(), Where(Step),
                                              2000);
                    QTRY_VERIFY2_WITH_TIMEOUT(!TFocusRefusal::Pending(), Where(Step), 2000);
                    // The offscreen platform has no window manager to hand the activation back
                    // once the box has gone; the focus the window keeps must be the field's.
                    QVERIFY2(Row->focusWidget() == Edit, Where(Step));
                    Row->activateWindow();
                    QVERIFY2(QTest::qWaitForWindowActive(Row.get()), Where(Step));
                    QVERIFY2(Edit->hasFocus(), Where(Step));
                    // Exactly one character is selected, at the first empty required position; an
                    // empty second position gives selectionStart 1.
                    QVERIFY2(Edit->selectionLength() == 1 &&
                                 Edit->selectionStart() == Edit->FirstEmptyRequired(),
                             Where(Step));
                } else {
                    // A passing Tab lands on the port combo box; flushing posted events lets a
                    // queued box be counted before checking that none came.
                    QVERIFY2(Row->CBPort->hasFocus(), Where(Step));
                    QCoreApplication::sendPostedEvents();
                    QVERIFY2(Reader.Count == 0, Where(Step));
                    // Puts the focus back so the following steps keep typing into the field.
                    ClickInto();
                    QTRY_VERIFY2_WITH_TIMEOUT(Edit->hasFocus(), Where(Step), 2000);
                }
            }
            // Checked after every kind of step; the message carries the text that failed.
            QVERIFY2(WellFormed(Edit->text()),
                     Where(Step) + " text '" + Edit->text().toUtf8() + "'");
        }
        qInfo("seed %u: %d steps, %d times left, %d refused", Seed, Steps, Leaves, Refusals);
    }
};

int main(int Argc, char** Argv)
{
    // The application must exist before the test object, whose initTestCase sets its title and
    // builds widgets.
    TApplication Application(Argc, Argv);
    TestMaskEditRandom Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_maskedit_random.moc"
