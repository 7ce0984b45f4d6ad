#include "Buttons.h"

#include "FocusRefusal.h"

#include <QEvent>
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
