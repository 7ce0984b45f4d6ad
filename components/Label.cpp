/*
 * Keeps the caption in QLabel's text and paints it itself, top-left aligned in the palette's
 * window-text colour. Caption, AutoSize, WordWrap and font changes all go through AdjustBounds.
 */
#include "Label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

TLabel::TLabel(QWidget* Parent) : QLabel(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    // A caption is never markup, whatever it holds.
    setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& Caption)
{
    setText(Caption);
    AdjustBounds();
    update();
}

void TLabel::SetAutoSize(bool AutoSize)
{
    AutoSize_ = AutoSize;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool WordWrap)
{
    WordWrap_ = WordWrap;
    AdjustBounds();
    update();
}

void TLabel::SetFocusControl(const QString& Name)
{
    FocusControl_ = Name;
    BindFocusControl();
}

void TLabel::BindFocusControl()
{
    QWidget* Parent = parentWidget();
    // Only a direct child of the parent with that name is taken; an empty name, no parent or no
    // match clears the buddy.
    setBuddy(Parent && !FocusControl_.isEmpty()
                 ? Parent->findChild<QWidget*>(FocusControl_, Qt::FindDirectChildrenOnly)
                 : nullptr);
}

void TLabel::AdjustBounds()
{
    // A wrapping label keeps the size it was given, so its caption breaks inside that box.
    if (!AutoSize_ || WordWrap_)
        return;
    const QFontMetrics Metrics(font());
    // Width is the caption's advance as one line and height the font's line height; resize keeps
    // the top-left corner.
    resize(Metrics.horizontalAdvance(text()), Metrics.height());
}

void TLabel::changeEvent(QEvent* Event)
{
    // A label whose font changes, as when the form scales fonts, is refitted to the new metrics.
    if (Event->type() == QEvent::FontChange)
        AdjustBounds();
    QLabel::changeEvent(Event);
}

void TLabel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setPen(palette().windowText().color());
    const int Flags = Qt::AlignLeft | Qt::AlignTop | (WordWrap_ ? Qt::TextWordWrap : 0);
    Painter.drawText(rect(), Flags, text());
}
