/*
 * Presents the component layer's controls to assistive technology as Qt accessible interfaces.
 * TAccessibleControl gives the name from a subclass's caption, marks clipped controls off-screen,
 * and lists children in reading order through the AccessibleTree helpers. The subclasses add their
 * roles, pressed, checked and expanded states, and the press and show-menu actions. The masked
 * field also answers the text interface. No interface keeps state of its own: each query reads the
 * widget again, and every press goes through FocusTaken before it acts.
 */
#include "AccessibleControls.h"

#include "AccessibleTree.h"
#include "Buttons.h"
#include "ComboBox.h"
#include "FocusRefusal.h"
#include "Label.h"
#include "MaskEdit.h"
#include "Panel.h"

#include <QAbstractItemView>

namespace
{

// A press through assistive technology takes the focus first, as the mouse does; the press
// stands only if the control that had the focus let it go.
bool FocusTaken(QWidget* Control)
{
    // A control that never takes the focus has no focus move to be refused, so the press always
    // stands.
    if (Control->focusPolicy() == Qt::NoFocus)
        return true;
    Control->setFocus(Qt::OtherFocusReason);
    // Asked straight after the move: a pending refusal means the control that had the focus kept
    // it, and the press is dropped.
    return !TFocusRefusal::Pending();
}

} // namespace

// --- Any control ------------------------------------------------------------------------------

TAccessibleControl::TAccessibleControl(QWidget* Control, QAccessible::Role Role)
    : QAccessibleWidget(Control, Role)
{
}

QString TAccessibleControl::text(QAccessible::Text Kind) const
{
    // An accessibleName set on the widget wins, and every text kind other than Name goes to Qt
    // unchanged.
    if (Kind != QAccessible::Name || !widget()->accessibleName().isEmpty())
        return QAccessibleWidget::text(Kind);
    // Caption() is empty in this class, so only subclasses that override it change the name.
    const QString Own = Caption();
    // Without a caption of its own, Qt names it after the label whose buddy it is.
    return Own.isEmpty() ? QAccessibleWidget::text(Kind) : Own;
}

QAccessible::State TAccessibleControl::state() const
{
    QAccessible::State State = QAccessibleWidget::state();
    // Both flags are set, so a control clipped wholly away, such as the collapsed settings row,
    // reads as hidden even while the widget itself is shown.
    if (OutOfSight(widget())) {
        State.invisible = true;
        State.offscreen = true;
    }
    return State;
}

int TAccessibleControl::childCount() const
{
    // The list is built afresh on every call, so childCount, child and indexOfChild agree only
    // while the layout does not change between them.
    return static_cast<int>(ChildrenInReadingOrder(widget()).size());
}

QAccessibleInterface* TAccessibleControl::child(int Index) const
{
    const QList<QWidget*> Children = ChildrenInReadingOrder(widget());
    // An index outside the current list, negative included, gives null.
    if (Index < 0 || Index >= Children.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(Children[Index]);
}

int TAccessibleControl::indexOfChild(const QAccessibleInterface* Child) const
{
    // Only widgets can be in the list, so a null child, a child without an object, or a non-widget
    // object gives -1.
    if (!Child || !Child->object() || !Child->object()->isWidgetType())
        return -1;
    return static_cast<int>(
        ChildrenInReadingOrder(widget()).indexOf(static_cast<QWidget*>(Child->object())));
}

// --- Panels and tiles ---------------------------------------------------------------------

TAccessiblePanel::TAccessiblePanel(TPanel* Panel) : TAccessibleControl(Panel, QAccessible::Grouping)
{
}

QAccessible::Role TAccessiblePanel::role() const
{
    // The role is decided on each query: a panel that gains a child widget turns from a tile into
    // a group.
    return IsTile() ? QAccessible::Button : QAccessible::Grouping;
}

TPanel* TAccessiblePanel::Panel() const
{
    return static_cast<TPanel*>(widget());
}

bool TAccessiblePanel::IsTile() const
{
    // Any direct child widget counts, hidden or not, so a panel with only hidden children is still
    // a group.
    return Panel()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

QString TAccessiblePanel::Caption() const
{
    return Panel()->Caption();
}

QAccessible::State TAccessiblePanel::state() const
{
    QAccessible::State State = TAccessibleControl::state();
    if (IsTile()) {
        // The lowered outer bevel is the tile's sunk look. It is given both as pressed and as
        // checked, and as read-only, since no press action is offered for a tile.
        const bool Sunk = Panel()->BevelOuter() == TPanel::bvLowered;
        State.pressed = Sunk;
        State.checkable = true;
        State.checked = Sunk;
        State.readOnly = true;
    }
    return State;
}

// --- Labels -------------------------------------------------------------------------------

TAccessibleLabel::TAccessibleLabel(QWidget* Label)
    : TAccessibleControl(Label, QAccessible::StaticText)
{
}

QString TAccessibleLabel::Caption() const
{
    return static_cast<TLabel*>(widget())->Caption();
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
TAccessibleLabel::relations(QAccessible::Relation Match) const
{
    auto Related = TAccessibleControl::relations(Match);
    // Match is a bit mask, so the buddy is added whenever Labelled is among the kinds asked for. A
    // label without a buddy adds nothing.
    if (Match & QAccessible::Labelled)
        if (QWidget* Control = static_cast<TLabel*>(widget())->buddy())
            Related.append({QAccessible::queryAccessibleInterface(Control), QAccessible::Labelled});
    return Related;
}

// --- Buttons ------------------------------------------------------------------------------

TAccessibleButton::TAccessibleButton(QAbstractButton* Button)
    : TAccessibleControl(Button, QAccessible::Button)
{
}

QAbstractButton* TAccessibleButton::Button() const
{
    return static_cast<QAbstractButton*>(widget());
}

QString TAccessibleButton::Caption() const
{
    // The accelerator marks in the button's text are stripped before the text names the button.
    return WithoutAccelerators(Button()->text());
}

QAccessible::State TAccessibleButton::state() const
{
    QAccessible::State State = TAccessibleControl::state();
    State.pressed = Button()->isDown();
    State.checkable = Button()->isCheckable();
    State.checked = Button()->isChecked();
    // Only a push button can be a default button; for other buttons the flag stays as Qt set it.
    if (auto* Push = qobject_cast<QPushButton*>(Button()))
        State.defaultButton = Push->isDefault();
    return State;
}

QStringList TAccessibleButton::actionNames() const
{
    QStringList Names = TAccessibleControl::actionNames();
    // A disabled button lists no press action. doAction checks again, because it can be called
    // with a name list read earlier.
    if (Button()->isEnabled())
        Names.prepend(pressAction());
    return Names;
}

void TAccessibleButton::doAction(const QString& Action)
{
    if (Action != pressAction()) {
        TAccessibleControl::doAction(Action);
        return;
    }
    // The focus is moved only for an enabled button, and click runs only if that move was not
    // refused.
    if (Button()->isEnabled() && FocusTaken(Button()))
        Button()->click();
}

// --- The drop-down list -------------------------------------------------------------------

TAccessibleComboBox::TAccessibleComboBox(TComboBox* ComboBox)
    : TAccessibleControl(ComboBox, QAccessible::ComboBox)
{
}

TComboBox* TAccessibleComboBox::ComboBox() const
{
    return static_cast<TComboBox*>(widget());
}

QString TAccessibleComboBox::text(QAccessible::Text Kind) const
{
    if (Kind == QAccessible::Value)
        return ComboBox()->currentText();
    return TAccessibleControl::text(Kind);
}

QAccessible::State TAccessibleComboBox::state() const
{
    QAccessible::State State = TAccessibleControl::state();
    State.expandable = true;
    // The list counts as open while its view is visible, so expanded and collapsed are always
    // opposite.
    const bool Open = ComboBox()->view()->isVisible();
    State.expanded = Open;
    State.collapsed = !Open;
    return State;
}

int TAccessibleComboBox::childCount() const
{
    return 1;
}

QAccessibleInterface* TAccessibleComboBox::child(int Index) const
{
    // The drop-down view is the only child, at index 0; any other index gives null.
    return Index == 0 ? QAccessible::queryAccessibleInterface(ComboBox()->view()) : nullptr;
}

int TAccessibleComboBox::indexOfChild(const QAccessibleInterface* Child) const
{
    return Child && Child->object() == ComboBox()->view() ? 0 : -1;
}

QStringList TAccessibleComboBox::actionNames() const
{
    QStringList Names = TAccessibleControl::actionNames();
    if (ComboBox()->isEnabled())
        Names.prepend(showMenuAction());
    return Names;
}

void TAccessibleComboBox::doAction(const QString& Action)
{
    // Press and show-menu both open the list; any other action goes to Qt.
    if (Action != showMenuAction() && Action != pressAction()) {
        TAccessibleControl::doAction(Action);
        return;
    }
    if (ComboBox()->isEnabled() && FocusTaken(ComboBox()))
        ComboBox()->showPopup();
}

// --- The masked field ---------------------------------------------------------------------

TAccessibleMaskEdit::TAccessibleMaskEdit(TMaskEdit* Edit)
    : TAccessibleControl(Edit, QAccessible::EditableText)
{
}

TMaskEdit* TAccessibleMaskEdit::Edit() const
{
    return static_cast<TMaskEdit*>(widget());
}

QString TAccessibleMaskEdit::text(QAccessible::Text Kind) const
{
    if (Kind == QAccessible::Value)
        return Edit()->text();
    return TAccessibleControl::text(Kind);
}

QAccessible::State TAccessibleMaskEdit::state() const
{
    QAccessible::State State = TAccessibleControl::state();
    // The two flags are always opposite, both taken from the field's read-only setting.
    State.editable = !Edit()->isReadOnly();
    State.readOnly = Edit()->isReadOnly();
    State.selectableText = true;
    return State;
}

void* TAccessibleMaskEdit::interface_cast(QAccessible::InterfaceType Type)
{
    // Without this cast the text interface would not be found, and the selection and cursor
    // methods below would never be called.
    if (Type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return TAccessibleControl::interface_cast(Type);
}

void TAccessibleMaskEdit::selection(int SelectionIndex, int* StartOffset, int* EndOffset) const
{
    *StartOffset = *EndOffset = 0;
    // There is only one selection. Any other index, or no selected text, leaves both offsets at 0.
    if (SelectionIndex == 0 && Edit()->hasSelectedText()) {
        *StartOffset = Edit()->selectionStart();
        *EndOffset = *StartOffset + Edit()->selectionLength();
    }
}

int TAccessibleMaskEdit::selectionCount() const
{
    return Edit()->hasSelectedText() ? 1 : 0;
}

void TAccessibleMaskEdit::addSelection(int StartOffset, int EndOffset)
{
    // Adding a selection replaces the one there is.
    setSelection(0, StartOffset, EndOffset);
}

void TAccessibleMaskEdit::removeSelection(int SelectionIndex)
{
    if (SelectionIndex == 0)
        Edit()->deselect();
}

void TAccessibleMaskEdit::setSelection(int SelectionIndex, int StartOffset, int EndOffset)
{
    // The line edit takes a start and a length, so start 2 and end 5 select 3 characters.
    if (SelectionIndex == 0)
        Edit()->setSelection(StartOffset, EndOffset - StartOffset);
}

int TAccessibleMaskEdit::cursorPosition() const
{
    return Edit()->cursorPosition();
}

void TAccessibleMaskEdit::setCursorPosition(int Position)
{
    Edit()->setCursorPosition(Position);
}

QString TAccessibleMaskEdit::text(int StartOffset, int EndOffset) const
{
    // mid also takes a length: offsets 1 and 4 give the 3 characters from index 1.
    return Edit()->text().mid(StartOffset, EndOffset - StartOffset);
}

int TAccessibleMaskEdit::characterCount() const
{
    return static_cast<int>(Edit()->text().size());
}

QRect TAccessibleMaskEdit::characterRect(int) const
{
    // The line edit keeps where it draws each character to itself.
    return {};
}

int TAccessibleMaskEdit::offsetAtPoint(const QPoint& Point) const
{
    // The point comes in screen coordinates and is mapped into the field's own before the position
    // is looked up.
    return Edit()->cursorPositionAt(Edit()->mapFromGlobal(Point));
}

void TAccessibleMaskEdit::scrollToSubstring(int, int) {}

QString TAccessibleMaskEdit::attributes(int Offset, int* StartOffset, int* EndOffset) const
{
    *StartOffset = *EndOffset = Offset;
    // No attributes: the run reported is the empty range at Offset.
    return {};
}
