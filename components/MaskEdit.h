#pragma once

#include <QLineEdit>
#include <QString>

#include <stdexcept>

// The error a masked field raises when its text does not fill the mask.
class EMaskEditError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A single-line field of fixed digit positions. Each digit keeps its own position, and an edited
// text with a required position empty is refused on Enter and when the focus moves on: the field
// the layouts were designed with, which QLineEdit's input mask does not give. The edit mask reads
// "positions;kept literals;blank" ('0' a digit that must be filled, '9' one that may stay empty);
// without one the field is a plain QLineEdit. The tests' row names spell out each case.
// Entered by any route but a click, the field selects its whole text with the caret at the
// start, so that typing starts over; a click leaves the caret where it was pressed.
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
    // The check for a control about to use the text. The check on leaving runs only where the
    // focus moves from the field to the control, and a window the window system makes active
    // only with the press on the control (Wayland) never sees it move. False, the message
    // shown and the focus back in the field, where an edited text leaves a required position
    // empty.
    bool CheckBeforeUse();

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
