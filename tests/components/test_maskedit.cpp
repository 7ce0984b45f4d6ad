/*
 * Tests, under Qt Test, how the two-position frequency field of a settings row (a TMaskEdit)
 * handles typed keys, pastes, drops and text set by the program, and how it refuses an edited text
 * with an empty position when Enter is pressed or the focus would leave. Before each test, init
 * builds a fresh row, waits for it to become active and clicks into the field at the first
 * position. Each test therefore starts on "20", unmodified, with the focus in the field and the
 * caret at 0. After each test, cleanup destroys the row and checks that no modal box or focus
 * refusal is still pending. Data-driven tests pair a _data slot of rows with a body that replays
 * each row's events and compares text, caret, modified flag and the count of InputRefused signals.
 * Refusals are read through TBoxReader, and ReactivateAfterTheBox gives the activation back once
 * the box is gone.
 */
#include "Application.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "FocusRefusal.h"
#include "MaskEdit.h"
#include "MessageBoxReader.h"
#include "SettingsRow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTestEventList>
#include <QTimer>

#include <memory>

namespace
{

// The message text every refusal's box must show; tests compare it with what TBoxReader read.
const QString Refusal = "Invalid input value.  Use escape key to abandon changes.";

// Builds an event list of unmodified key clicks in the given order.
QTestEventList Keys(std::initializer_list<Qt::Key> List)
{
    QTestEventList Events;
    for (Qt::Key Key : List)
        Events.addKeyClick(Key);
    return Events;
}

// Adds one key click per character, so Typed("57") sends '5' and then '7'.
QTestEventList Typed(const QString& Text)
{
    QTestEventList Events;
    Events.addKeyClicks(Text);
    return Events;
}

// Lets a row chain keys and typed text, as in Keys({Key_Delete}) + Typed("7"), in that order;
// First is taken by value, extended and returned.
QTestEventList operator+(QTestEventList First, const QTestEventList& Then)
{
    // The list owns its events: the second one's are copied, not shared.
    for (const QTestEvent* Event : Then)
        First.append(Event->clone());
    return First;
}

} // namespace

// Edit points into the window Row owns, so it must be set again whenever Row is replaced.
class TestMaskEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<TSettingsRow> Row;
    TMaskEdit* Edit = nullptr;

    // Puts the focus into the field the way the user does, by clicking it.
    void ClickInto(int Caret)
    {
        // Two pixels in from the left edge at mid height lands on the first position; the focus
        // arrives through the event loop, so the check retries for up to 2000 ms.
        QTest::mouseClick(Edit, Qt::LeftButton, {}, QPoint(2, Edit->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(Edit->hasFocus(), 2000);
        // The caret is set after the click, so it ends at Caret wherever the click put it.
        Edit->setCursorPosition(Caret);
    }

    // Once the box has gone, the window manager hands the activation back to the window; the
    // offscreen platform has none, so the test does it. Where the focus goes then is the
    // window's own focus widget, which the field must have kept.
    void ReactivateAfterTheBox()
    {
        // The focus widget is checked only after the box has closed and no refusal is pending;
        // checking earlier could see the focus before the refusal has finished with it.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!TFocusRefusal::Pending(), 2000);
        // focusWidget is the window's remembered focus widget, which lasts while the window is
        // inactive, so it shows whether the field kept the focus.
        QCOMPARE(Row->focusWidget(), Edit);
        Row->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Row.get()));
        QVERIFY(Edit->hasFocus());
    }

private slots:
    void init()
    {
        TApplication::Instance()->SetTitle("Padloom");
        Row = std::make_unique<TSettingsRow>();
        // Every test works on the row's EDFreq field through Edit.
        Edit = Row->EDFreq;
        Row->show();
        Row->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Row.get()));
        // A real click at caret 0 gives every test the same start: focus in the field, caret at
        // the first position.
        ClickInto(0);
        // Entering the field must not count as an edit.
        QVERIFY(!Edit->isModified());
    }

    void cleanup()
    {
        Row.reset();
        // A box left open by a test must close within 2000 ms of the row going, and no refusal may
        // still be pending.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 2000);
        QVERIFY(!TFocusRefusal::Pending());
    }

    // However the user moves into the field, the digits typed next start over from its first
    // position, except after a click, which puts the caret where it lands; the window losing
    // and regaining its activation moves nothing.
    void enteringTheFieldReadiesItForTyping_data()
    {
        // route is how the focus comes back into the field, typed the digits then typed at the
        // window, text the expected result and beeps the expected number of InputRefused signals.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        // clang-format off
        QTest::newRow("the window's first activation, 57")       << "first activation" << "57" << "57" << 0;
        QTest::newRow("the window's first activation, 9 then 9") << "first activation" << "99" << "99" << 0;
        // A lone digit fills the first position and leaves the second blank, so "5" gives "5 ".
        QTest::newRow("the window's first activation, a lone 5") << "first activation" << "5"  << "5 " << 0;
        QTest::newRow("tab")                                     << "tab"              << "57" << "57" << 0;
        QTest::newRow("backtab, a lone 5")                       << "backtab"          << "5"  << "5 " << 0;
        QTest::newRow("the program's focus")                     << "program"          << "99" << "99" << 0;
        QTest::newRow("a click on the first position")           << "click first"      << "57" << "57" << 0;
        // A click past the text puts the caret at 2, where the 5 has no position: one beep, and
        // "20" stays.
        QTest::newRow("a click past the text")                   << "click past"       << "5"  << "20" << 1;
        // This route first moves the caret to 1 with Right, so the 9 overwrites the second
        // position and "20" becomes "29".
        QTest::newRow("the window activated again")              << "reactivated"      << "9"  << "29" << 0;
        // clang-format on
    }
    void enteringTheFieldReadiesItForTyping()
    {
        QFETCH(QString, route);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, beeps);
        // The row init built is replaced, so the field is entered only by the new window's first
        // activation and not by a click.
        if (route == "first activation") {
            Row = std::make_unique<TSettingsRow>();
            Edit = Row->EDFreq;
            Row->show();
            Row->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(Row.get()));
        } else if (route == "reactivated") {
            // The user has moved the caret to the second position before switching away.
            QTest::keyClick(Row->windowHandle(), Qt::Key_Right);
            // A second top-level widget takes the activation so that the row loses it; it is
            // destroyed when this branch ends.
            QWidget Other;
            Other.show();
            Other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&Other));
            // With its window inactive the field no longer has the focus, so the later check shows
            // the reactivation gave it back.
            QVERIFY(!Edit->hasFocus());
            Row->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(Row.get()));
        } else {
            // The user leaves the field with the caret past its text.
            QTest::keyClick(Row->windowHandle(), Qt::Key_End);
            QTest::keyClick(Row->windowHandle(), Qt::Key_Tab);
            QVERIFY(Row->CBPort->hasFocus());
            // From CBPort, the tab route needs two more Tabs to come round to the field, and the
            // backtab route needs one Backtab.
            if (route == "tab") {
                QTest::keyClick(Row->windowHandle(), Qt::Key_Tab);
                QTest::keyClick(Row->windowHandle(), Qt::Key_Tab);
            } else if (route == "backtab") {
                QTest::keyClick(Row->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
            } else if (route == "program") {
                Edit->setFocus();
            } else {
                // X of 2 lands on the first position; width minus 3 lands past the text.
                const int X = route == "click first" ? 2 : Edit->width() - 3;
                QTest::mouseClick(Edit, Qt::LeftButton, {}, QPoint(X, Edit->height() / 2));
            }
        }
        QVERIFY(Edit->hasFocus());
        // The spy starts after the route, so it counts only beeps from the typed digits.
        QSignalSpy Beeps(Edit, &TMaskEdit::InputRefused);
        for (const QChar Digit : typed)
            QTest::keyClick(Row->windowHandle(), Digit.toLatin1());
        QCOMPARE(Edit->text(), text);
        QCOMPARE(Beeps.count(), beeps);
    }

    void keysEditPositionsInPlace_data()
    {
        // caretAfter is checked only when nothing is selected afterwards; modified is the expected
        // flag and beeps the expected InputRefused count.
        QTest::addColumn<int>("caret");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caretAfter");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("beeps");

        using Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Down, Qt::Key_End, Qt::Key_Home,
            Qt::Key_Left, Qt::Key_Right, Qt::Key_Up;
        QTest::newRow("a digit fills the position at the caret and moves on")
            << 0 << Typed("5") << "50" << 1 << true << 0;
        QTest::newRow("two digits fill both") << 0 << Typed("57") << "57" << 2 << true << 0;
        // Two digits fill both positions; the third arrives with the caret at 2 and no position
        // left, so it beeps and nothing moves.
        QTest::newRow("a digit past the last position is refused")
            << 0 << Typed("573") << "57" << 2 << true << 1;
        QTest::newRow("a letter is refused") << 0 << Typed("a") << "20" << 0 << false << 1;
        QTest::newRow("a space is refused") << 1 << Typed(" ") << "20" << 1 << false << 1;
        QTest::newRow("a sign is refused") << 0 << Typed("-") << "20" << 0 << false << 1;
        // From 0, "4" fills position 0, "x" beeps and leaves the caret at 1, and "6" fills
        // position 1: "46", caret 2, one beep.
        QTest::newRow("a refused character leaves the caret where it was")
            << 0 << Typed("4x6") << "46" << 2 << true << 1;
        QTest::newRow("delete empties the position at the caret")
            << 0 << Keys({Key_Delete}) << " 0" << 0 << true << 0;
        // From caret 1, Delete blanks only the second position; nothing shifts, so the text
        // becomes "2 ".
        QTest::newRow("delete keeps the first digit in place")
            << 1 << Keys({Key_Delete}) << "2 " << 1 << true << 0;
        QTest::newRow("delete past the last position does nothing")
            << 2 << Keys({Key_Delete}) << "20" << 2 << false << 0;
        QTest::newRow("backspace empties the position before the caret")
            << 2 << Keys({Key_Backspace}) << "2 " << 1 << true << 0;
        // Backspace at caret 1 blanks position 0 and leaves the "0" where it was, giving " 0" with
        // the caret at 0.
        QTest::newRow("backspace keeps the second digit in place")
            << 1 << Keys({Key_Backspace}) << " 0" << 0 << true << 0;
        QTest::newRow("backspace at the start does nothing")
            << 0 << Keys({Key_Backspace}) << "20" << 0 << false << 0;
        // Delete blanks position 0, Right moves to 1 and Delete blanks position 1; the caret stays
        // at 1.
        QTest::newRow("both emptied")
            << 0 << Keys({Key_Delete, Key_Right, Key_Delete}) << "  " << 1 << true << 0;
        QTest::newRow("a lone digit in the second position")
            << 0 << Keys({Key_Delete, Key_Right, Key_Delete}) + Typed("5") << " 5" << 2 << true
            << 0;
        QTest::newRow("a lone digit in the first position")
            << 2 << Keys({Key_Backspace, Key_Backspace}) + Typed("5") << "5 " << 1 << true << 0;
        QTest::newRow("a digit into an empty position")
            << 0 << Keys({Key_Delete}) + Typed("7") << "70" << 1 << true << 0;
        QTest::newRow("right moves one position")
            << 0 << Keys({Key_Right}) + Typed("9") << "29" << 2 << true << 0;
        QTest::newRow("left moves one position")
            << 2 << Keys({Key_Left}) + Typed("9") << "29" << 2 << true << 0;
        QTest::newRow("home goes to the first position")
            << 2 << Keys({Key_Home}) + Typed("9") << "90" << 1 << true << 0;
        QTest::newRow("end goes past the last position")
            << 0 << Keys({Key_End}) << "20" << 2 << false << 0;
        QTest::newRow("up and down do nothing")
            << 1 << Keys({Key_Up, Key_Down}) << "20" << 1 << false << 0;
        // The text ends equal to what it was, so the flag stays clear even though two digits went
        // in.
        QTest::newRow("retyping the same digits changes nothing")
            << 0 << Typed("20") << "20" << 2 << false << 0;
        // Escape after "55" restores "20" and clears the flag; it can leave a selection, in which
        // case the body skips the caret check.
        QTest::newRow("escape puts the text back")
            << 0 << Typed("55") + Keys({Qt::Key_Escape}) << "20" << 0 << false << 0;
        QTest::newRow("escape after emptying both")
            << 0 << Keys({Key_Delete, Key_Delete, Key_Right, Key_Delete, Qt::Key_Escape}) << "20"
            << 0 << false << 0;
        QTest::newRow("escape without an edit does nothing")
            << 1 << Keys({Qt::Key_Escape}) << "20" << 1 << false << 0;
        // With both positions filled, Return neither refuses nor changes the text, and the flag
        // stays set.
        QTest::newRow("enter with both positions filled does nothing more")
            << 0 << Typed("3") + Keys({Qt::Key_Return}) << "30" << 1 << true << 0;
    }
    void keysEditPositionsInPlace()
    {
        QFETCH(int, caret);
        QFETCH(QTestEventList, keys);
        QFETCH(QString, text);
        QFETCH(int, caretAfter);
        QFETCH(bool, modified);
        QFETCH(int, beeps);
        QSignalSpy Beeps(Edit, &TMaskEdit::InputRefused);
        Edit->setCursorPosition(caret);
        keys.simulate(Edit);
        QCOMPARE(Edit->text(), text);
        // The caret is compared only without a selection, as rows that end with a selection carry
        // no meaningful caretAfter.
        if (!Edit->hasSelectedText())
            QCOMPARE(Edit->cursorPosition(), caretAfter);
        QCOMPARE(Edit->isModified(), modified);
        QCOMPARE(Beeps.count(), beeps);
        QVERIFY(Edit->hasFocus());
        // No row here may open a refusal box.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aSelectionIsEmptiedBeforeTyping_data()
    {
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caretAfter");
        // Shift+End from 0 selects both positions; the digit blanks the selection, then fills
        // position 0: "7 " with the caret at 1.
        QTest::newRow("digit over both") << Typed("7") << "7 " << 1;
        QTest::newRow("delete both") << Keys({Qt::Key_Delete}) << "  " << 0;
        QTest::newRow("backspace both") << Keys({Qt::Key_Backspace}) << "  " << 0;
        // A caretAfter of -1 tells the body to skip the caret check.
        QTest::newRow("letter over both is refused, nothing emptied") << Typed("x") << "20" << -1;
    }
    void aSelectionIsEmptiedBeforeTyping()
    {
        QFETCH(QTestEventList, keys);
        QFETCH(QString, text);
        QFETCH(int, caretAfter);
        QTest::keyClick(Edit, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(Edit->selectedText(), QString("20"));
        keys.simulate(Edit);
        QCOMPARE(Edit->text(), text);
        if (caretAfter >= 0)
            QCOMPARE(Edit->cursorPosition(), caretAfter);
    }

    void theProgramsTextIsFittedToTheMaskAndClearsTheFlag_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("two digits")       << "57"  << "57";
        // A short text fills from the first position and the rest is padded with the blank.
        QTest::newRow("one digit")        << "5"   << "5 ";
        QTest::newRow("blank then digit") << " 5"  << " 5";
        QTest::newRow("empty")            << ""    << "  ";
        // Characters beyond the two positions are dropped.
        QTest::newRow("too long")         << "123" << "12";
        // A character that is not a digit becomes a blank in its place, so "a1" gives " 1".
        QTest::newRow("not digits")       << "a1"  << " 1";
        // clang-format on
    }
    void theProgramsTextIsFittedToTheMaskAndClearsTheFlag()
    {
        QFETCH(QString, set);
        QFETCH(QString, text);
        // An edit comes first so that setText can be seen clearing the flag.
        QTest::keyClicks(Edit, "9");
        QVERIFY(Edit->isModified());
        Edit->setText(set);
        QCOMPARE(Edit->text(), text);
        QVERIFY(!Edit->isModified());
        // Escape puts back the program's text, which the field now counts as its own.
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClick(Edit, Qt::Key_Escape);
        QCOMPARE(Edit->text(), text);
    }

    void pasteFillsPositionsWholeOrNotAtAll_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        // clang-format off
        QTest::newRow("one digit at the start")
            << 0 << "7"                               << "70" << 0;
        QTest::newRow("one digit at the second position")
            << 1 << "7"                               << "27" << 0;
        QTest::newRow("two digits")
            << 0 << "45"                              << "45" << 0;
        // Surrounding white space, including the newline, is trimmed first, so " 45\n" fills both
        // positions.
        QTest::newRow("white space around is dropped")
            << 0 << " 45\n"                           << "45" << 0;
        QTest::newRow("digits and letters")
            << 0 << "4a"                              << "20" << 1;
        // Anything left after trimming that is not a digit refuses the whole paste with one beep,
        // and nothing is placed.
        QTest::newRow("a unit after the number")
            << 0 << "20 Hz"                           << "20" << 1;
        QTest::newRow("a blank between the digits")
            << 0 << "4 5"                             << "20" << 1;
        QTest::newRow("a negative number")
            << 0 << "-5"                              << "20" << 1;
        QTest::newRow("more digits than positions")
            << 0 << "123"                             << "20" << 1;
        // From caret 1 only one position remains, so two digits are refused rather than cut down
        // to one.
        QTest::newRow("two digits do not fit after the first")
            << 1 << "45"                              << "20" << 1;
        // Only the digits 0 to 9 are accepted; digits from another script are refused.
        QTest::newRow("other scripts' digits")
            << 0 << QString::fromUtf8("\u0664\u0665") << "20" << 1;
        // An empty clipboard gives nothing to paste, so there is no beep.
        QTest::newRow("nothing")
            << 0 << ""                                << "20" << 0;
        // clang-format on
    }
    void pasteFillsPositionsWholeOrNotAtAll()
    {
        QFETCH(int, caret);
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        QFETCH(int, beeps);
        QSignalSpy Beeps(Edit, &TMaskEdit::InputRefused);
        QApplication::clipboard()->setText(clipboard);
        Edit->setCursorPosition(caret);
        QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Edit->text(), text);
        // The flag must be set exactly when the text moved off "20"; a refused paste changes
        // nothing.
        QCOMPARE(Edit->isModified(), text != "20");
        QCOMPARE(Beeps.count(), beeps);
    }

    void aPasteReplacesTheSelection()
    {
        QApplication::clipboard()->setText("8");
        // Shift+End selects both positions and Shift+Insert pastes over them: the selection is
        // blanked and "8" fills position 0.
        QTest::keyClick(Edit, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(Edit, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(Edit->text(), QString("8 "));
    }

    void aDropGoesThroughTheMask_data()
    {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("a digit")      << "9"  << "90";
        QTest::newRow("a mixed text") << "9x" << "20";
        // clang-format on
    }
    void aDropGoesThroughTheMask()
    {
        QFETCH(QString, dropped);
        QFETCH(QString, text);
        // The mime data lives on the stack and both events hold a pointer to it, so it must
        // outlive them.
        QMimeData Data;
        Data.setText(dropped);
        const QPoint At(1, Edit->height() / 2);
        QDragEnterEvent Enter(At, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Edit, &Enter);
        // The drop event is sent only after the drag-enter event has been accepted.
        QVERIFY(Enter.isAccepted());
        // The drop lands at x = 1, on the first position: "9" fills it, and "9x" is refused whole.
        QDropEvent Drop(QPointF(At), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Edit, &Drop);
        QCOMPARE(Edit->text(), text);
        // A drop only ever copies, so a refused one costs the source nothing.
        QCOMPARE(Drop.dropAction(), Qt::CopyAction);
    }

    void enterChecksOnlyAnEditedText()
    {
        TBoxReader Reader;
        // setText clears the flag, so " 5" counts as unedited and Return lets it through even
        // though position 0 is blank.
        Edit->setText(" 5");
        Edit->setCursorPosition(0);
        QTest::keyClick(Edit, Qt::Key_Return);
        QCOMPARE(Reader.Count, 0);
        QVERIFY(Edit->hasFocus());
    }

    void enterWithAnEmptyPositionRefuses_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<int>("firstEmpty");
        // firstEmpty is the position the refusal must select, with a length of 1.
        QTest::newRow("first empty") << 0 << Keys({Qt::Key_Delete}) << 0;
        QTest::newRow("second empty") << 2 << Keys({Qt::Key_Backspace}) << 1;
        // Two Backspaces from 2 blank both positions, so the first empty position is 0.
        QTest::newRow("both empty") << 2 << Keys({Qt::Key_Backspace, Qt::Key_Backspace}) << 0;
    }
    void enterWithAnEmptyPositionRefuses()
    {
        QFETCH(int, caret);
        QFETCH(QTestEventList, keys);
        QFETCH(int, firstEmpty);
        Edit->setCursorPosition(caret);
        keys.simulate(Edit);
        // Kept so the test can check that the refusal left the edited text as it was.
        const QString Edited = Edit->text();
        TBoxReader Reader;
        QSignalSpy Beeps(Edit, &TMaskEdit::InputRefused);
        QTest::keyClick(Edit, Qt::Key_Return);
        // One box with the refusal text and one beep; afterwards the flag is still set, as nothing
        // was undone.
        QCOMPARE(Reader.Count, 1);
        QCOMPARE(Reader.Text, Refusal);
        QCOMPARE(Beeps.count(), 1);
        ReactivateAfterTheBox();
        QCOMPARE(Edit->selectionStart(), firstEmpty);
        QCOMPARE(Edit->selectionLength(), 1);
        QCOMPARE(Edit->text(), Edited);
        QVERIFY(Edit->isModified());
    }

    void leavingChecksAnEditedText_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<bool>("refused");
        QTest::newRow("unedited") << "20" << QTestEventList() << false;
        // Text set by the program counts as unedited, so a blank position does not stop the focus
        // leaving.
        QTest::newRow("unedited with an empty position") << " 5" << QTestEventList() << false;
        QTest::newRow("edited, both filled") << "20" << Typed("5") << false;
        QTest::newRow("edited, one empty") << "20" << Keys({Qt::Key_Delete}) << true;
        QTest::newRow("edited, both empty")
            << "20" << Keys({Qt::Key_Delete, Qt::Key_Delete, Qt::Key_Right, Qt::Key_Delete})
            << true;
    }
    void leavingChecksAnEditedText()
    {
        QFETCH(QString, start);
        QFETCH(QTestEventList, keys);
        QFETCH(bool, refused);
        Edit->setText(start);
        Edit->setCursorPosition(0);
        keys.simulate(Edit);
        TBoxReader Reader;
        QSignalSpy Beeps(Edit, &TMaskEdit::InputRefused);
        QTest::keyClick(Edit, Qt::Key_Tab);
        if (refused) {
            // The focus is back at once; the message follows.
            QVERIFY(Edit->hasFocus());
            QCOMPARE(Beeps.count(), 1);
            // The box comes after the Tab has been handled, so the count is retried for up to 2000
            // ms.
            QTRY_COMPARE_WITH_TIMEOUT(Reader.Count, 1, 2000);
            QCOMPARE(Reader.Text, Refusal);
            ReactivateAfterTheBox();
            QCOMPARE(Edit->selectionStart(), 0);
            QCOMPARE(Edit->selectionLength(), 1);
        } else {
            QVERIFY(Row->CBPort->hasFocus());
            // Posted events are flushed so that a late box would already have been shown before
            // the count is checked.
            QCoreApplication::sendPostedEvents();
            QCOMPARE(Reader.Count, 0);
            QCOMPARE(Beeps.count(), 0);
        }
    }

    void enterAndAnEditsEscapeStayInTheField_data()
    {
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("passedOn");
        // The key is stored as int and cast back in the body; passedOn says whether the row itself
        // must get the key.
        QTest::newRow("enter, unedited") << QTestEventList() << int(Qt::Key_Return) << false;
        QTest::newRow("enter, edited") << Typed("5") << int(Qt::Key_Return) << false;
        QTest::newRow("keypad enter") << Typed("5") << int(Qt::Key_Enter) << false;
        QTest::newRow("escape, edited") << Typed("5") << int(Qt::Key_Escape) << false;
        // With nothing to undo, Escape is the window's.
        QTest::newRow("escape, unedited") << QTestEventList() << int(Qt::Key_Escape) << true;
    }
    void enterAndAnEditsEscapeStayInTheField()
    {
        QFETCH(QTestEventList, keys);
        QFETCH(int, key);
        QFETCH(bool, passedOn);
        keys.simulate(Edit);
        QTest::keyClick(Edit, Qt::Key(key));
        // KeysPassedOn counts the keys the row received; only an Escape with nothing to undo gets
        // through to it.
        QCOMPARE(Row->KeysPassedOn, passedOn ? 1 : 0);
        QVERIFY(Edit->hasFocus());
    }

    void escapeRestoresTheTextOfTheLastEntry()
    {
        // "3" makes the text "30", modified; both positions are filled, so the Tab is let through.
        QTest::keyClicks(Edit, "3");
        QTest::keyClick(Edit, Qt::Key_Tab);
        QVERIFY(Row->CBPort->hasFocus());
        // Left with the flag still set, the field is entered again with "30".
        ClickInto(0);
        QVERIFY(Edit->isModified());
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClick(Edit, Qt::Key_Escape);
        // Escape restores "30", the text held when the field was last entered, not the "20" of
        // init.
        QCOMPARE(Edit->text(), QString("30"));
        QVERIFY(!Edit->isModified());
    }

    void aReturnAfterARefusalIsNoEntry()
    {
        // Delete at 0 leaves " 0", edited, so the Tab below is refused.
        QTest::keyClick(Edit, Qt::Key_Delete);
        {
            // The reader exists only for the refused Tab.
            TBoxReader Reader;
            QTest::keyClick(Edit, Qt::Key_Tab);
            QTRY_COMPARE_WITH_TIMEOUT(Reader.Count, 1, 2000);
        }
        ReactivateAfterTheBox();
        // The refusal leaves " 0" in place; Escape then brings back "20" and clears the flag.
        QCOMPARE(Edit->text(), QString(" 0"));
        QTest::keyClick(Edit, Qt::Key_Escape);
        QCOMPARE(Edit->text(), QString("20"));
        QVERIFY(!Edit->isModified());
        // Put right, the field lets the focus go.
        QTest::keyClick(Edit, Qt::Key_Tab);
        QVERIFY(Row->CBPort->hasFocus());
    }

    void aFocusTakingButtonsPressIsCancelledByARefusal()
    {
        QTest::keyClick(Edit, Qt::Key_Delete);
        // Both spies must stay at 0: the refusal cancels the press itself, not just its click.
        QSignalSpy Clicks(Row->BtnSobe, &QAbstractButton::clicked);
        QSignalSpy Pressed(Row->BtnSobe, &QAbstractButton::pressed);
        TBoxReader Reader;
        QTest::mouseClick(Row->BtnSobe, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Reader.Count, 1, 2000);
        QCOMPARE(Reader.Text, Refusal);
        ReactivateAfterTheBox();
        QCOMPARE(Edit->selectionStart(), 0);
        QCOMPARE(Clicks.count(), 0);
        QCOMPARE(Pressed.count(), 0);
        // The button must not be left pressed down after the cancelled press.
        QVERIFY(!Row->BtnSobe->isDown());
        QCOMPARE(Edit->text(), QString(" 0"));
    }

    void aFocusTakingButtonActsOnceTheFieldIsFilled()
    {
        QTest::keyClick(Edit, Qt::Key_Delete);
        // Delete then "4" gives "40", with both positions filled, so the click below goes through.
        QTest::keyClicks(Edit, "4");
        QSignalSpy Clicks(Row->BtnSobe, &QAbstractButton::clicked);
        QTest::mouseClick(Row->BtnSobe, Qt::LeftButton);
        QCOMPARE(Clicks.count(), 1);
        // The press goes through, and the button takes the focus from the field.
        QVERIFY(Row->BtnSobe->hasFocus());
    }

    void theListIsNotOpenedByARefusedPress()
    {
        QTest::keyClick(Edit, Qt::Key_Delete);
        TBoxReader Reader;
        QTest::mouseClick(Row->CBPort, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Reader.Count, 1, 2000);
        ReactivateAfterTheBox();
        // A refused press on CBPort must not leave its list open.
        QVERIFY(!Row->CBPort->view()->isVisible());
    }

    void aSpeedButtonLeavesAnUnfinishedFieldAlone()
    {
        QTest::keyClick(Edit, Qt::Key_Delete);
        QSignalSpy Clicks(Row->BtnOK, &QAbstractButton::clicked);
        TBoxReader Reader;
        QTest::mouseClick(Row->BtnOK, Qt::LeftButton);
        // BtnOK's click goes through while the field keeps the focus and its unfinished " 0" text;
        // since the focus never tried to leave, no box appears and no refusal is pending.
        QCOMPARE(Clicks.count(), 1);
        QVERIFY(Edit->hasFocus());
        QCOMPARE(Edit->text(), QString(" 0"));
        QVERIFY(Edit->isModified());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Reader.Count, 0);
        QVERIFY(!TFocusRefusal::Pending());
    }
};

int main(int Argc, char** Argv)
{
    // The application object is built before the test object and lives through qExec, which runs
    // the private slots with init and cleanup around each test.
    TApplication Application(Argc, Argv);
    TestMaskEdit Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_maskedit.moc"
