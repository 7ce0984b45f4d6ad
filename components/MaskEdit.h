#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <stdexcept>

// The error a masked field raises when its text does not fill the mask.
class EMaskEditError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Set while a control has refused to give up the keyboard focus and has not yet finished
// telling the user why. A press on a control that takes the focus is dropped meanwhile: the
// focus never reached it, so it must not act.
class TFocusRefusal
{
public:
    static bool Pending() { return !Refuser_.isNull(); }
    static void Begin(QWidget* Refuser) { Refuser_ = Refuser; }
    static void End(QWidget* Refuser)
    {
        if (Refuser_ == Refuser)
            Refuser_ = nullptr;
    }

private:
    static inline QPointer<QWidget> Refuser_;
};

// A single-line field whose text follows an edit mask of fixed character positions, each a
// decimal digit or empty. The edit mask has three parts separated by ';': the positions ('0' a
// digit that must be filled, '9' one that may stay empty), whether literals are kept (unused:
// no literals are supported), and the character an empty position shows (default '_'). With no
// mask the field is a plain QLineEdit; a text set before the mask is fitted to it when it comes.
//
// The text always holds exactly one character per position, the blank for an empty one, and
// reads back as shown. Typing overwrites the position at the caret; Delete and Backspace empty a
// position without moving the others; a pasted or dropped text is taken only if it is all
// digits and fits. Every refused input beeps (and emits InputRefused).
//
// The modified flag is QLineEdit's: every change by the user sets it, a text set by the program
// or Escape clears it. While it is set, the field checks its text on Enter and when the focus
// moves to another control of its window: with a required position empty it beeps, keeps the
// focus with that position selected and shows EMaskEditError through the application's error
// display. Escape puts back the text the field had when the user last moved into it.
//
// Entered by any route but a click, the field selects its whole text with the caret at the
// start; a click leaves the caret where it was pressed.
class TMaskEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString editMask READ editMask WRITE setEditMask)

public:
    explicit TMaskEdit(QWidget* Parent = nullptr);

    QString editMask() const { return EditMask_; }
    void setEditMask(const QString& Mask);

    // Without a mask the field is a plain line edit.
    bool IsMasked() const { return !Kinds_.isEmpty(); }
    // The number of character positions.
    int Positions() const { return static_cast<int>(Kinds_.size()); }
    // The first required position that is empty, or -1 when the text fills the mask.
    int FirstEmptyRequired() const;
    // Raises EMaskEditError if a required position is empty.
    void ValidateEdit() const;

signals:
    // A character, key or paste was refused; the field has beeped.
    void InputRefused();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void HandleKey(QKeyEvent* Event);
    void TypeText(const QString& Text);
    void PasteText(const QString& Text, int At, bool ReplaceSelection);
    void ClearSelection();
    void CutSelection();
    void DeleteForward();
    void DeleteBackward();
    void Escape();
    void Refuse();
    void SelectFirstEmpty();
    void ReturnFocus();
    void ShowRefusal();
    void ChangeText(const QString& Text, int Caret);
    void Beep();
    void TextSetElsewhere(const QString& Text);
    QString Normalised(const QString& Text) const;
    bool IsEmptyAt(int Position) const;

    QString EditMask_;
    QString Kinds_;
    QChar Blank_ = QChar('_');
    // The text when the user last moved into the field: what Escape puts back.
    QString EntryText_;
    // Set while the field changes its own text, so that the change is not taken for one made
    // by the program.
    bool Changing_ = false;
    // Set while the field takes the focus back after a refused check: that is no entry.
    bool Returning_ = false;
    // Set from the field's entry until the focus moves to another control; the window losing
    // its activation or a menu opening over it does not count as leaving.
    bool Inside_ = false;
};
