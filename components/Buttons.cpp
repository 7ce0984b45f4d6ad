#include "Buttons.h"

#include "FocusRefusal.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

TButton::TButton(QWidget* Parent) : QPushButton(Parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Enter belongs to the control that has the focus, not to a default button.
    setAutoDefault(false);
}

bool TButton::event(QEvent* Event)
{
    // An accelerator moves the focus here before it clicks; a refused move cancels the click.
    if (Event->type() == QEvent::Shortcut && isEnabled()) {
        setFocus(Qt::ShortcutFocusReason);
        if (TFocusRefusal::Pending()) {
            Event->accept();
            return true;
        }
    }
    return QPushButton::event(Event);
}

void TButton::keyPressEvent(QKeyEvent* Event)
{
    // Qt's push button answers Enter only as a default button; ours answers it when focused.
    const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    if (Enter && !Event->isAutoRepeat() &&
        (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        Event->accept();
        return;
    }
    QPushButton::keyPressEvent(Event);
}

void TButton::mousePressEvent(QMouseEvent* Event)
{
    // The focus has already been offered to this button before the press arrives here.
    if (TFocusRefusal::Pending()) {
        Event->accept();
        return;
    }
    QPushButton::mousePressEvent(Event);
}

TSpeedButton::TSpeedButton(QWidget* Parent) : QToolButton(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}
