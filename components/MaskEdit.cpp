#include "MaskEdit.h"

#include "ErrorDisplay.h"
#include "FocusRefusal.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>

#include <algorithm>

namespace
{

const char* const InvalidInputMessage = "Invalid input value.  Use escape key to abandon changes";

bool IsDigit(QChar Char)
{
    return Char >= QChar('0') && Char <= QChar('9');
}

// Focus moves that do not leave the field for another of its window's controls: the window
// losing or regaining activation, a menu or pop-up opening over it.
bool IsWindowLevelMove(Qt::FocusReason Reason)
{
    return Reason == Qt::ActiveWindowFocusReason || Reason == Qt::PopupFocusReason ||
           Reason == Qt::MenuBarFocusReason || Reason == Qt::NoFocusReason;
}

} // namespace

TMaskEdit::TMaskEdit(QWidget* Parent) : QLineEdit(Parent)
{
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& Text) {
        if (!Changing_)
            RunShowingErrors([&] { TextSetElsewhere(Text); });
    });
}

void TMaskEdit::setEditMask(const QString& Mask)
{
    EditMask_ = Mask;
    const QStringList Parts = Mask.split(QChar(';'));
    Kinds_ = Parts.value(0);
    const QString BlankPart = Parts.value(2);
    Blank_ = BlankPart.isEmpty() ? QChar('_') : BlankPart.front();
    if (IsMasked()) {
        Changing_ = true;
        setMaxLength(Positions());
        setText(Normalised(text()));
        Changing_ = false;
    } else {
        // QLineEdit's own limit.
        setMaxLength(32767);
    }
    EntryText_ = text();
}

int TMaskEdit::FirstEmptyRequired() const
{
    for (int Position = 0; Position < Positions(); ++Position)
        if (Kinds_[Position] != QChar('9') && IsEmptyAt(Position))
            return Position;
    return -1;
}

void TMaskEdit::ValidateEdit() const
{
    if (FirstEmptyRequired() >= 0)
        throw EMaskEditError(InvalidInputMessage);
}

bool TMaskEdit::IsEmptyAt(int Position) const
{
    const QString Text = text();
    return Position >= Text.size() || !IsDigit(Text[Position]);
}

QString TMaskEdit::Normalised(const QString& Text) const
{
    QString Result(Positions(), Blank_);
    for (int Position = 0; Position < Positions() && Position < Text.size(); ++Position)
        if (IsDigit(Text[Position]))
            Result[Position] = Text[Position];
    return Result;
}

void TMaskEdit::TextSetElsewhere(const QString& Text)
{
    // Whatever the program puts in, only digits and blanks stand in the positions. A text set
    // before the mask is kept as it is until the mask comes.
    const QString Fixed = IsMasked() ? Normalised(Text) : Text;
    if (Fixed != Text) {
        Changing_ = true;
        setText(Fixed);
        Changing_ = false;
    }
    if (!isModified())
        EntryText_ = Fixed;
}

void TMaskEdit::ChangeText(const QString& Text, int Caret)
{
    if (Text != text()) {
        Changing_ = true;
        setText(Text);
        Changing_ = false;
        setModified(true);
        setCursorPosition(Caret);
        emit textEdited(Text);
    } else {
        setCursorPosition(Caret);
    }
}

void TMaskEdit::Beep()
{
    QApplication::beep();
    emit InputRefused();
}

void TMaskEdit::keyPressEvent(QKeyEvent* Event)
{
    if (!IsMasked()) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    RunShowingErrors([&] { HandleKey(Event); });
}

void TMaskEdit::HandleKey(QKeyEvent* Event)
{
    Event->accept();
    if (Event->matches(QKeySequence::Paste)) {
        PasteText(QApplication::clipboard()->text(), cursorPosition(), true);
        return;
    }
    if (Event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (Event->matches(QKeySequence::Cut)) {
        CutSelection();
        return;
    }
    if (Event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Undoing would have to restore positions, not strings; the field keeps no history.
    if (Event->matches(QKeySequence::Undo) || Event->matches(QKeySequence::Redo))
        return;

    const bool Selecting = Event->modifiers() & Qt::ShiftModifier;
    const bool Far = Event->modifiers() & Qt::ControlModifier;
    switch (Event->key()) {
    case Qt::Key_Left:
        Far ? home(Selecting) : cursorBackward(Selecting, 1);
        return;
    case Qt::Key_Right:
        Far ? end(Selecting) : cursorForward(Selecting, 1);
        return;
    case Qt::Key_Home:
        home(Selecting);
        return;
    case Qt::Key_End:
        end(Selecting);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        return;
    case Qt::Key_Delete:
        DeleteForward();
        return;
    case Qt::Key_Backspace:
        DeleteBackward();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter checks the field and ends there: it is not passed on to the window.
        CheckBeforeUse();
        return;
    case Qt::Key_Escape:
        if (isModified())
            Escape();
        else
            Event->ignore();
        return;
    default:
        break;
    }

    const QString Text = Event->text();
    const auto Chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (Text.isEmpty() || (Event->modifiers() & Chords) || !Text.front().isPrint()) {
        Event->ignore();
        return;
    }
    TypeText(Text);
}

void TMaskEdit::TypeText(const QString& Text)
{
    for (const QChar Char : Text) {
        if (!IsDigit(Char)) {
            Beep();
            return;
        }
        QString New = text();
        int At = cursorPosition();
        if (hasSelectedText()) {
            At = selectionStart();
            New.replace(At, selectionLength(), QString(selectionLength(), Blank_));
        }
        if (At >= Positions()) {
            Beep();
            return;
        }
        New[At] = Char;
        ChangeText(New, At + 1);
    }
}

void TMaskEdit::PasteText(const QString& Text, int At, bool ReplaceSelection)
{
    // A paste is taken whole or not at all: its digits, without surrounding white space, go
    // into the positions from the insertion point on, as if typed.
    const QString Digits = Text.trimmed();
    if (Digits.isEmpty())
        return;
    QString New = text();
    if (ReplaceSelection && hasSelectedText()) {
        At = selectionStart();
        New.replace(At, selectionLength(), QString(selectionLength(), Blank_));
    }
    const bool AllDigits = std::all_of(Digits.begin(), Digits.end(), IsDigit);
    if (!AllDigits || At + Digits.size() > Positions()) {
        Beep();
        return;
    }
    New.replace(At, Digits.size(), Digits);
    ChangeText(New, At + static_cast<int>(Digits.size()));
}

void TMaskEdit::ClearSelection()
{
    const int Start = selectionStart();
    QString New = text();
    New.replace(Start, selectionLength(), QString(selectionLength(), Blank_));
    ChangeText(New, Start);
}

void TMaskEdit::CutSelection()
{
    if (!hasSelectedText())
        return;
    copy();
    ClearSelection();
}

void TMaskEdit::DeleteForward()
{
    if (hasSelectedText()) {
        ClearSelection();
        return;
    }
    const int At = cursorPosition();
    if (At >= Positions())
        return;
    QString New = text();
    New[At] = Blank_;
    ChangeText(New, At);
}

void TMaskEdit::DeleteBackward()
{
    if (hasSelectedText()) {
        ClearSelection();
        return;
    }
    const int At = cursorPosition();
    if (At <= 0)
        return;
    QString New = text();
    New[At - 1] = Blank_;
    ChangeText(New, At - 1);
}

void TMaskEdit::Escape()
{
    Changing_ = true;
    setText(EntryText_);
    Changing_ = false;
    setModified(false);
    selectAll();
}

void TMaskEdit::Refuse()
{
    QPointer<TMaskEdit> Self(this);
    Beep();
    SelectFirstEmpty();
    RunShowingErrors([this] { ValidateEdit(); });
    if (Self)
        ReturnFocus();
}

bool TMaskEdit::CheckBeforeUse()
{
    // As on leaving: a text the program set is its own business.
    if (!isModified() || FirstEmptyRequired() < 0)
        return true;
    Refuse();
    return false;
}

void TMaskEdit::SelectFirstEmpty()
{
    const int Position = FirstEmptyRequired();
    if (Position >= 0)
        setSelection(Position, 1);
}

void TMaskEdit::ReturnFocus()
{
    Returning_ = true;
    setFocus(Qt::OtherFocusReason);
    Returning_ = false;
    SelectFirstEmpty();
}

void TMaskEdit::ShowRefusal()
{
    // From here the box's modality keeps presses off the window's controls.
    TFocusRefusal::End(this);
    QPointer<TMaskEdit> Self(this);
    // The text may have been put right by the program in the meantime; then there is nothing
    // to say.
    RunShowingErrors([this] { ValidateEdit(); });
    if (Self)
        ReturnFocus();
}

void TMaskEdit::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    // The window regaining activation, or the focus coming back after a refused check, finds
    // the field as it was: no entry.
    const bool Entered = !Inside_ && !Returning_;
    Inside_ = true;
    if (!Entered)
        return;
    EntryText_ = text();
    // Entered by the keyboard, the window's first activation or the program, the field selects
    // its whole text with the caret at the start, so that typing starts over from the first
    // position. A click instead keeps the caret where the press put it: it names the position
    // the user means to type at.
    if (IsMasked() && Event->reason() != Qt::MouseFocusReason)
        setSelection(Positions(), -Positions());
}

void TMaskEdit::focusOutEvent(QFocusEvent* Event)
{
    if (!IsWindowLevelMove(Event->reason()))
        Inside_ = false;
    // The menu bar takes the keys only to walk its menus: the field keeps its selection, as it
    // does for a menu that opens over it.
    if (Event->reason() == Qt::MenuBarFocusReason) {
        QFocusEvent Kept(QEvent::FocusOut, Qt::PopupFocusReason);
        QLineEdit::focusOutEvent(&Kept);
    } else {
        QLineEdit::focusOutEvent(Event);
    }
    RunShowingErrors([&] {
        QWidget* Next = QApplication::focusWidget();
        const bool ToSibling = Next && Next != this && Next->window() == window();
        if (IsWindowLevelMove(Event->reason()) || !ToSibling || !isVisible() || !isEnabled() ||
            TFocusRefusal::Pending())
            return;
        if (!isModified() || FirstEmptyRequired() < 0)
            return;
        // The focus is taken back at once, before the control that was to get it acts on the
        // press or key that moved it; the message follows once this focus change is over, as
        // a modal box cannot run inside it.
        TFocusRefusal::Begin(this);
        Beep();
        ReturnFocus();
        QMetaObject::invokeMethod(
            this, [this] { RunShowingErrors([this] { ShowRefusal(); }); }, Qt::QueuedConnection);
    });
}

void TMaskEdit::inputMethodEvent(QInputMethodEvent* Event)
{
    if (!IsMasked()) {
        QLineEdit::inputMethodEvent(Event);
        return;
    }
    Event->accept();
    RunShowingErrors([&] {
        if (!Event->commitString().isEmpty())
            TypeText(Event->commitString());
    });
}

void TMaskEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    // The X11 selection paste of the middle button goes through the mask like any paste.
    QClipboard* Clipboard = QApplication::clipboard();
    if (IsMasked() && Event->button() == Qt::MiddleButton && Clipboard->supportsSelection()) {
        Event->accept();
        RunShowingErrors([&] {
            deselect();
            PasteText(Clipboard->text(QClipboard::Selection), cursorPosition(), false);
        });
        return;
    }
    QLineEdit::mouseReleaseEvent(Event);
}

void TMaskEdit::contextMenuEvent(QContextMenuEvent* Event)
{
    if (!IsMasked()) {
        QLineEdit::contextMenuEvent(Event);
        return;
    }
    // QLineEdit's own menu edits the text behind the mask's back.
    Event->accept();
    RunShowingErrors([&] {
        QMenu Menu(this);
        // In the window's font, like the window's own menus.
        Menu.setAttribute(Qt::WA_WindowPropagation);
        const bool Selected = hasSelectedText();
        auto Add = [&](const QString& Caption, bool Enabled, auto Action) {
            QAction* Item = Menu.addAction(Caption);
            Item->setEnabled(Enabled);
            connect(Item, &QAction::triggered, this, [Action] { RunShowingErrors(Action); });
        };
        Add(tr("Cu&t"), Selected, [this] { CutSelection(); });
        Add(tr("&Copy"), Selected, [this] { copy(); });
        Add(tr("&Paste"), !QApplication::clipboard()->text().isEmpty(),
            [this] { PasteText(QApplication::clipboard()->text(), cursorPosition(), true); });
        Add(tr("&Delete"), Selected, [this] { ClearSelection(); });
        Menu.addSeparator();
        Add(tr("Select &All"), Positions() > 0, [this] { selectAll(); });
        Menu.exec(Event->globalPos());
    });
}

void TMaskEdit::dragEnterEvent(QDragEnterEvent* Event)
{
    if (!IsMasked()) {
        QLineEdit::dragEnterEvent(Event);
        return;
    }
    dragMoveEvent(Event);
}

void TMaskEdit::dragMoveEvent(QDragMoveEvent* Event)
{
    if (!IsMasked()) {
        QLineEdit::dragMoveEvent(Event);
        return;
    }
    if (!Event->mimeData()->hasText() || !(Event->possibleActions() & Qt::CopyAction)) {
        Event->ignore();
        return;
    }
    // Shows the drop point; a drop copies, so the source never loses its text to a refusal.
    QLineEdit::dragMoveEvent(Event);
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void TMaskEdit::dropEvent(QDropEvent* Event)
{
    if (!IsMasked()) {
        QLineEdit::dropEvent(Event);
        return;
    }
    QDragLeaveEvent Leave;
    QLineEdit::dragLeaveEvent(&Leave);
    if (!Event->mimeData()->hasText()) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    RunShowingErrors([&] {
        deselect();
        PasteText(Event->mimeData()->text(), cursorPositionAt(Event->position().toPoint()), false);
    });
}
