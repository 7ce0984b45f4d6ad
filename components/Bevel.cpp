#include "Bevel.h"

#include <QPainter>

TBevel::TBevel(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Only the rule is drawn; the rest of the box shows what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const int Right = width() - 1;
    Painter.setPen(palette().dark().color());
    Painter.drawLine(0, 0, Right, 0);
    Painter.setPen(palette().light().color());
    Painter.drawLine(0, 1, Right, 1);
}
