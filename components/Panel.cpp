/*
 * Paints a filled rectangle with an optional 1-pixel bevel and centred caption, and swallows
 * pointer, wheel, key and context-menu events. Alignment works through an event filter on the
 * parent: SetAlign installs it, eventFilter calls Realign on each parent resize, and event() takes
 * it off the old parent before a reparent and puts it on the new one.
 */
#include "Panel.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>

TPanel::TPanel(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    // paintEvent fills the whole rectangle, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetCaption(const QString& Caption)
{
    Caption_ = Caption;
    update();
}

void TPanel::SetBevelOuter(TBevelCut Bevel)
{
    const bool Changed = Bevel != BevelOuter_;
    BevelOuter_ = Bevel;
    Realign();
    update();
    // A tile that sank or rose is news to a screen reader, once; nobody listening costs nothing.
    if (Changed && QAccessible::isActive()) {
        // The event reports pressed and checked as the changed state, and it is sent only when the
        // bevel differs from the previous one.
        QAccessible::State Pressed;
        Pressed.pressed = true;
        Pressed.checked = true;
        QAccessibleStateChangeEvent Event(this, Pressed);
        QAccessible::updateAccessibility(&Event);
    }
}

void TPanel::SetAlign(TAlign Align)
{
    if (parentWidget()) {
        // Removed first, so that switching to alNone leaves no filter on the parent.
        parentWidget()->removeEventFilter(this);
        if (Align != alNone)
            parentWidget()->installEventFilter(this);
    }
    Align_ = Align;
    Realign();
}

void TPanel::Realign()
{
    // Only the width follows the parent: a 24-pixel-high panel in a 640-wide parent gets the
    // rectangle 0,0 640x24.
    if (Align_ == alTop && parentWidget())
        setGeometry(0, 0, parentWidget()->width(), height());
}

bool TPanel::event(QEvent* Event)
{
    // Pointer, wheel and key input go nowhere: a panel is a display only.
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
        // Returning here keeps QWidget's own handlers from seeing these events.
        Event->ignore();
        return true;
    case QEvent::ParentAboutToChange:
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        break;
    case QEvent::ParentChange:
        SetAlign(Align_);
        break;
    default:
        break;
    }
    return QWidget::event(Event);
}

bool TPanel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == parentWidget() && Event->type() == QEvent::Resize)
        Realign();
    return false;
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().button());
    if (BevelOuter_ != bvNone) {
        const QColor Highlight = palette().light().color();
        const QColor Shadow = palette().dark().color();
        const QColor TopLeft = BevelOuter_ == bvRaised ? Highlight : Shadow;
        const QColor BottomRight = BevelOuter_ == bvRaised ? Shadow : Highlight;
        // Lines include both end points, so the last pixel column and row are width - 1 and height
        // - 1; the bottom and right lines, drawn second, colour the two corners they share with
        // the top and left lines.
        const int Right = width() - 1;
        const int Bottom = height() - 1;
        Painter.setPen(TopLeft);
        Painter.drawLine(0, 0, Right, 0);
        Painter.drawLine(0, 0, 0, Bottom);
        Painter.setPen(BottomRight);
        Painter.drawLine(0, Bottom, Right, Bottom);
        Painter.drawLine(Right, 0, Right, Bottom);
    }
    if (!Caption_.isEmpty()) {
        Painter.setPen(palette().windowText().color());
        Painter.setFont(font());
        Painter.drawText(rect(), Qt::AlignCenter, Caption_);
    }
}
