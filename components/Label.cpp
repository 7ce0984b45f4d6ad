#include "Label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

TLabel::TLabel(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const QString& Caption)
{
    Caption_ = Caption;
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

void TLabel::AdjustBounds()
{
    if (!AutoSize_ || WordWrap_)
        return;
    const QFontMetrics Metrics(font());
    resize(Metrics.horizontalAdvance(Caption_), Metrics.height());
}

void TLabel::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::FontChange)
        AdjustBounds();
    QWidget::changeEvent(Event);
}

void TLabel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setPen(palette().windowText().color());
    const int Flags = Qt::AlignLeft | Qt::AlignTop | (WordWrap_ ? Qt::TextWordWrap : 0);
    Painter.drawText(rect(), Flags, Caption_);
}
