#include "Application.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "FocusRefusal.h"
#include "MaskEdit.h"
#include "MessageBoxReader.h"
#include "SettingsRow.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

// The frequency field under a long run of random edits: typing, Delete and Backspace, the caret
// keys with and without Shift, clicks, pasting, cutting, dropping, Escape, Enter, and leaving
// and entering again. After every step the field's text, caret, selection, modified flag and
// beeps must be exactly what a small model of the field's rules, written out below, says. The
// runs are seeded: each row repeats the same steps every time, and PADLOOM_MASKEDIT_SEED adds a
// row with that seed. A failure names the seed, the step and the last steps before it.

namespace
{

const QString Refusal = "Invalid input value.  Use escape key to abandon changes.";
constexpr int Steps = 2000;
constexpr int Width = 2; // positions of the mask "00;1; "
const QChar Blank(' ');

bool IsDigit(QChar Char)
{
    return Char >= QChar('0') && Char <= QChar('9');
}

// The field's rules: two positions, each a digit or the blank; typing overwrites the position
// at the caret and moves on; Delete and Backspace blank a position and move nothing else; a
// selection is blanked before anything goes in; a paste or drop goes in whole, from the
// insertion point, or not at all; Escape puts back the text of the last entry.
struct TFieldModel {
    QString Text = "20";
    int Caret = 0;
    int Anchor = 0; // the other end of the selection; equal to Caret when nothing is selected
    bool Modified = false;
    QString EntryText = "20";
    int Beeps = 0;

    int SelectionStart() const { return std::min(Caret, Anchor); }
    int SelectionLength() const { return std::abs(Caret - Anchor); }
    bool Selected() const { return Caret != Anchor; }

    int FirstEmpty() const
    {
        for (int Position = 0; Position < Width; ++Position)
            if (!IsDigit(Text[Position]))
                return Position;
        return -1;
    }
    bool MustRefuse() const { return Modified && FirstEmpty() >= 0; }

    void Place(int At, bool Extend = false)
    {
        Caret = std::clamp(At, 0, Width);
        if (!Extend)
            Anchor = Caret;
    }
    void Select(int From, int To)
    {
        Anchor = From;
        Caret = To;
    }

    void Change(const QString& New, int At)
    {
        if (New != Text) {
            Text = New;
            Modified = true;
        }
        Place(At);
    }
    QString Blanked() const
    {
        QString New = Text;
        for (int Position = SelectionStart(); Position < SelectionStart() + SelectionLength();
             ++Position)
            New[Position] = Blank;
        return New;
    }

    void Type(QChar Char)
    {
        if (!IsDigit(Char)) {
            ++Beeps;
            return;
        }
        const int At = Selected() ? SelectionStart() : Caret;
        if (At >= Width) {
            ++Beeps;
            return;
        }
        QString New = Blanked();
        New[At] = Char;
        Change(New, At + 1);
    }
    void Delete()
    {
        if (Selected())
            Change(Blanked(), SelectionStart());
        else if (Caret < Width)
            Change(QString(Text).replace(Caret, 1, Blank), Caret);
    }
    void Backspace()
    {
        if (Selected())
            Change(Blanked(), SelectionStart());
        else if (Caret > 0)
            Change(QString(Text).replace(Caret - 1, 1, Blank), Caret - 1);
    }
    void Cut()
    {
        if (Selected())
            Change(Blanked(), SelectionStart());
    }
    // A paste replaces the selection; a drop lands at its point, the selection let go.
    void Insert(const QString& Given, bool OverSelection)
    {
        const QString Digits = Given.trimmed();
        if (Digits.isEmpty())
            return;
        const bool Over = OverSelection && Selected();
        const int At = Over ? SelectionStart() : Caret;
        if (!std::all_of(Digits.begin(), Digits.end(), IsDigit) || At + Digits.size() > Width) {
            ++Beeps;
            return;
        }
        QString New = Over ? Blanked() : Text;
        New.replace(At, Digits.size(), Digits);
        Change(New, At + static_cast<int>(Digits.size()));
    }
    void Escape()
    {
        if (!Modified)
            return;
        Text = EntryText;
        Modified = false;
        Select(0, Width);
    }
    // Enter, or leaving the field, refused: the first empty position is selected.
    void Refused()
    {
        ++Beeps;
        Select(FirstEmpty(), FirstEmpty() + 1);
    }
    // Moving into the field by the keyboard selects everything with the caret at the start; a
    // click places the caret.
    void EnterByKeyboard()
    {
        EntryText = Text;
        Select(Width, 0);
    }
    void EnterByClick(int At)
    {
        EntryText = Text;
        Place(At);
    }
};

} // namespace

class TestMaskEditRandom : public QObject
{
    Q_OBJECT

    std::unique_ptr<TSettingsRow> Row;
    TMaskEdit* Edit = nullptr;
    quint32 Seed = 0;
    QStringList Recent; // the last steps, for the failure message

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
        if (Recent.size() > 12)
            Recent.removeFirst();
    }

    QWindow* Window() const { return Row->windowHandle(); }

    // A point in the field at its first position, or past its text.
    QPoint At(bool PastText) const
    {
        return QPoint(PastText ? Edit->width() - 3 : 2, Edit->height() / 2);
    }

    void Drop(const QString& Text, bool PastText)
    {
        QMimeData Data;
        Data.setText(Text);
        QDragEnterEvent Enter(At(PastText), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton,
                              {});
        QApplication::sendEvent(Edit, &Enter);
        QDropEvent Dropped(QPointF(At(PastText)), Qt::CopyAction | Qt::MoveAction, &Data,
                           Qt::LeftButton, {});
        QApplication::sendEvent(Edit, &Dropped);
    }

    // The refusal's box has been read and closed. The offscreen platform has no window manager
    // to hand the activation back once it has gone; the focus the window keeps must be the
    // field's.
    void AfterTheBox(const TBoxReader& Reader, int Step)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(Reader.Count == 1, Where(Step), 2000);
        QVERIFY2(Reader.Text == Refusal, Where(Step));
        QTRY_VERIFY2_WITH_TIMEOUT(!QApplication::activeModalWidget(), Where(Step), 2000);
        QTRY_VERIFY2_WITH_TIMEOUT(!TFocusRefusal::Pending(), Where(Step), 2000);
        QVERIFY2(Row->focusWidget() == Edit, Where(Step));
        Row->activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(Row.get()), Where(Step));
        QVERIFY2(Edit->hasFocus(), Where(Step));
    }

    void Compare(const TFieldModel& Model, const QSignalSpy& Beeps, int Step)
    {
        const QString Got = QString("'%1' caret %2 selection %3+%4 %5 beeps %6")
                                .arg(Edit->text())
                                .arg(Edit->cursorPosition())
                                .arg(Edit->hasSelectedText() ? Edit->selectionStart() : 0)
                                .arg(Edit->selectionLength())
                                .arg(Edit->isModified() ? "modified" : "unmodified")
                                .arg(Beeps.count());
        const QString Expected = QString("'%1' caret %2 selection %3+%4 %5 beeps %6")
                                     .arg(Model.Text)
                                     .arg(Model.Caret)
                                     .arg(Model.Selected() ? Model.SelectionStart() : 0)
                                     .arg(Model.SelectionLength())
                                     .arg(Model.Modified ? "modified" : "unmodified")
                                     .arg(Model.Beeps);
        QVERIFY2(Got == Expected, Where(Step) + "\n   got:      " + Got.toUtf8() +
                                      "\n   expected: " + Expected.toUtf8());
    }

private slots:
    void initTestCase() { TApplication::Instance()->SetTitle("Padloom"); }

    void init()
    {
        Recent.clear();
        Row = std::make_unique<TSettingsRow>();
        Edit = Row->EDFreq;
        Row->show();
        Row->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Row.get()));
        QVERIFY(Edit->hasFocus());
    }

    void cleanup() { Row.reset(); }

    void everyStepLeavesTheFieldAsItsRulesSay_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 Fixed : {1u, 20u, 4242u})
            QTest::addRow("seed %u", Fixed) << Fixed;
        const QByteArray Given = qgetenv("PADLOOM_MASKEDIT_SEED");
        if (!Given.isEmpty())
            QTest::addRow("seed %u from PADLOOM_MASKEDIT_SEED", Given.toUInt()) << Given.toUInt();
    }
    void everyStepLeavesTheFieldAsItsRulesSay()
    {
        QFETCH(quint32, seed);
        Seed = seed;
        std::mt19937 Random(Seed);
        const auto Pick = [&](int Count) {
            return std::uniform_int_distribution<int>(0, Count - 1)(Random);
        };
        const QString Typable = "0123456789012345678901234567890123456789a -.x";
        const std::array<QString, 10> Clips{"",   "7",  "42", "123", "a",
                                            " 5", "99", "0",  "4x",  "8\n"};
        const std::array<Qt::Key, 8> Moves{Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
                                           Qt::Key_End,  Qt::Key_Up,    Qt::Key_Down,
                                           Qt::Key_Left, Qt::Key_Right};
        QSignalSpy Beeps(Edit, &TMaskEdit::InputRefused);
        // The window's first activation is the field's entry.
        TFieldModel Model;
        Model.EnterByKeyboard();
        Compare(Model, Beeps, -1);
        int Leaves = 0;
        int Refusals = 0;

        for (int Step = 0; Step < Steps && !QTest::currentTestFailed(); ++Step) {
            const int Kind = Pick(100);
            if (Kind < 30) {
                const QChar Character = Typable[Pick(Typable.size())];
                Note(QString("type '%1'").arg(Character));
                QTest::keyClick(Window(), Character.toLatin1());
                Model.Type(Character);
            } else if (Kind < 44) {
                const bool Forward = Pick(2) == 0;
                Note(Forward ? "Delete" : "Backspace");
                QTest::keyClick(Window(), Forward ? Qt::Key_Delete : Qt::Key_Backspace);
                Forward ? Model.Delete() : Model.Backspace();
            } else if (Kind < 52) {
                const QString Clip = Clips[Pick(Clips.size())];
                QApplication::clipboard()->setText(Clip);
                const bool ControlV = Pick(2) == 0;
                Note(QString("paste '%1'").arg(Clip));
                if (ControlV)
                    QTest::keyClick(Window(), Qt::Key_V, Qt::ControlModifier);
                else
                    QTest::keyClick(Window(), Qt::Key_Insert, Qt::ShiftModifier);
                Model.Insert(Clip, true);
            } else if (Kind < 56) {
                // An empty text is nothing to drop.
                const QString Clip = Clips[1 + Pick(Clips.size() - 1)];
                const bool PastText = Pick(2) == 0;
                Note(QString("drop '%1' at %2").arg(Clip, PastText ? "the end" : "the start"));
                Drop(Clip, PastText);
                Model.Place(PastText ? Width : 0);
                Model.Insert(Clip, false);
            } else if (Kind < 70) {
                const Qt::Key Key = Moves[Pick(Moves.size())];
                const bool Extend = Pick(3) == 0;
                Note(QString("%1%2").arg(Extend ? "shift+" : "", QKeySequence(Key).toString()));
                QTest::keyClick(Window(), Key, Extend ? Qt::ShiftModifier : Qt::NoModifier);
                if (Key == Qt::Key_Left || Key == Qt::Key_Right)
                    Model.Place(Model.Caret + (Key == Qt::Key_Left ? -1 : 1), Extend);
                else if (Key == Qt::Key_Home || Key == Qt::Key_End)
                    Model.Place(Key == Qt::Key_Home ? 0 : Width, Extend);
            } else if (Kind < 74) {
                const bool PastText = Pick(2) == 0;
                Note(PastText ? "click past the text" : "click on the first position");
                QTest::mouseClick(Edit, Qt::LeftButton, {}, At(PastText));
                Model.Place(PastText ? Width : 0);
            } else if (Kind < 77) {
                const bool All = Pick(2) == 0;
                Note(All ? "ctrl+A" : "ctrl+X");
                QTest::keyClick(Window(), All ? Qt::Key_A : Qt::Key_X, Qt::ControlModifier);
                All ? Model.Select(0, Width) : Model.Cut();
            } else if (Kind < 83) {
                Note("Escape");
                QTest::keyClick(Window(), Qt::Key_Escape);
                Model.Escape();
            } else if (Kind < 87) {
                Note("Enter");
                TBoxReader Reader;
                QTest::keyClick(Window(), Qt::Key_Return);
                if (Model.MustRefuse()) {
                    Model.Refused();
                    AfterTheBox(Reader, Step);
                }
            } else {
                ++Leaves;
                Note("Tab");
                TBoxReader Reader;
                QTest::keyClick(Window(), Qt::Key_Tab);
                if (Model.MustRefuse()) {
                    ++Refusals;
                    Model.Refused();
                    AfterTheBox(Reader, Step);
                } else {
                    QVERIFY2(Row->CBPort->hasFocus(), Where(Step));
                    QCoreApplication::sendPostedEvents();
                    QVERIFY2(Reader.Count == 0, Where(Step));
                    const int Route = Pick(3);
                    if (Route == 0) {
                        Note("shift+Tab back");
                        QTest::keyClick(Window(), Qt::Key_Backtab, Qt::ShiftModifier);
                        Model.EnterByKeyboard();
                    } else {
                        const bool PastText = Route == 2;
                        Note(PastText ? "click back past the text" : "click back at the start");
                        QTest::mouseClick(Edit, Qt::LeftButton, {}, At(PastText));
                        Model.EnterByClick(PastText ? Width : 0);
                    }
                    QVERIFY2(Edit->hasFocus(), Where(Step));
                }
            }
            Compare(Model, Beeps, Step);
        }
        qInfo("seed %u: %d steps, %d times left, %d refused", Seed, Steps, Leaves, Refusals);
    }
};

int main(int Argc, char** Argv)
{
    TApplication Application(Argc, Argv);
    TestMaskEditRandom Test;
    return QTest::qExec(&Test, Argc, Argv);
}
#include "test_maskedit_random.moc"
