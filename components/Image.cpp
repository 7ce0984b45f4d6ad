/*
 * Keeps the picture as set and a drawing copy of it: setting the picture or Transparent rebuilds
 * the copy, Center only repaints, and painting puts the copy where PictureRect says.
 */
#include "Image.h"

#include <QImage>
#include <QPainter>

TImage::TImage(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TImage::SetPicture(const QPixmap& Picture)
{
    Picture_ = Picture;
    Prepare();
}

void TImage::SetCenter(bool Center)
{
    Center_ = Center;
    update();
}

void TImage::SetTransparent(bool Transparent)
{
    Transparent_ = Transparent;
    Prepare();
}

void TImage::Prepare()
{
    Shown_ = Picture_;
    if (Transparent_ && !Picture_.isNull()) {
        QImage Image = Picture_.toImage().convertToFormat(QImage::Format_ARGB32);
        // The key is the bottom-left pixel's exact ARGB value; every pixel of that value anywhere
        // in the picture becomes fully transparent.
        const QRgb Key = Image.pixel(0, Image.height() - 1);
        for (int Y = 0; Y < Image.height(); ++Y) {
            auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
            for (int X = 0; X < Image.width(); ++X)
                if (Line[X] == Key)
                    Line[X] = qRgba(0, 0, 0, 0);
        }
        Shown_ = QPixmap::fromImage(Image);
    }
    update();
}

QRect TImage::PictureRect() const
{
    QRect Where(QPoint(0, 0), Picture_.size());
    if (Center_)
        Where.moveTopLeft(QPoint((width() - Where.width()) / 2, (height() - Where.height()) / 2));
    return Where;
}

void TImage::paintEvent(QPaintEvent*)
{
    if (Shown_.isNull())
        return;
    QPainter Painter(this);
    Painter.drawPixmap(PictureRect().topLeft(), Shown_);
}
