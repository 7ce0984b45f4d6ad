#pragma once

#include <QAccessibleWidget>

class QAbstractButton;
class TComboBox;
class TMaskEdit;
class TPanel;

// The accessible side of the component layer's controls (see Accessible.h for the rules they
// share). Each is created by Qt on demand, only while assistive technology asks.

// Any of our controls: its name and whether it is in sight; its label is Qt's, the label whose
// buddy it is.
class TAccessibleControl : public QAccessibleWidget
{
public:
    TAccessibleControl(QWidget* Control, QAccessible::Role Role);

    QString text(QAccessible::Text Kind) const override;
    QAccessible::State state() const override;

    int childCount() const override;
    QAccessibleInterface* child(int Index) const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;

protected:
    // The caption the control shows, accelerator marks removed; empty for none.
    virtual QString Caption() const { return {}; }
};

// A panel with controls on it is a group; a panel without is a tile, pressed while sunk. The
// pressed state is also given as checked, the state the desktop's bridge passes changes of on.
class TAccessiblePanel : public TAccessibleControl
{
public:
    explicit TAccessiblePanel(TPanel* Panel);
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

protected:
    QString Caption() const override;

private:
    bool IsTile() const;
    TPanel* Panel() const;
};

class TAccessibleLabel : public TAccessibleControl
{
public:
    explicit TAccessibleLabel(QWidget* Label);
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation Match = QAccessible::AllRelations) const override;

protected:
    QString Caption() const override;
};

// TButton and TSpeedButton: pressing it through assistive technology moves the focus to it
// first, as a mouse press would, and a refused move cancels the press.
class TAccessibleButton : public TAccessibleControl
{
public:
    explicit TAccessibleButton(QAbstractButton* Button);
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& Action) override;

protected:
    QString Caption() const override;

private:
    QAbstractButton* Button() const;
};

// The drop-down list: its value is the chosen item, its one child the list that drops down.
class TAccessibleComboBox : public TAccessibleControl
{
public:
    explicit TAccessibleComboBox(TComboBox* ComboBox);
    QString text(QAccessible::Text Kind) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int Index) const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QStringList actionNames() const override;
    void doAction(const QString& Action) override;

private:
    TComboBox* ComboBox() const;
};

// The masked field: its value is its text, read through the text interface as well. It is
// edited through the keyboard only, where the mask can check every change.
class TAccessibleMaskEdit : public TAccessibleControl, public QAccessibleTextInterface
{
public:
    explicit TAccessibleMaskEdit(TMaskEdit* Edit);
    QString text(QAccessible::Text Kind) const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    void selection(int SelectionIndex, int* StartOffset, int* EndOffset) const override;
    int selectionCount() const override;
    void addSelection(int StartOffset, int EndOffset) override;
    void removeSelection(int SelectionIndex) override;
    void setSelection(int SelectionIndex, int StartOffset, int EndOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int Position) override;
    QString text(int StartOffset, int EndOffset) const override;
    int characterCount() const override;
    QRect characterRect(int Offset) const override;
    int offsetAtPoint(const QPoint& Point) const override;
    void scrollToSubstring(int StartIndex, int EndIndex) override;
    QString attributes(int Offset, int* StartOffset, int* EndOffset) const override;

private:
    TMaskEdit* Edit() const;
};
