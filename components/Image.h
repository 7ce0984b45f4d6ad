#pragma once

#include <QPixmap>
#include <QWidget>

// A picture drawn at its own size. With Center it sits in the middle of the box, otherwise at
// its top-left corner. With Transparent the colour of the picture's bottom-left pixel is not
// drawn, so whatever lies below shows through.
class TImage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    explicit TImage(QWidget* Parent = nullptr);

    const QPixmap& Picture() const { return Picture_; }
    void SetPicture(const QPixmap& Picture);

    bool Center() const { return Center_; }
    void SetCenter(bool Center);

    bool Transparent() const { return Transparent_; }
    void SetTransparent(bool Transparent);

    // Where the picture is drawn, in the image's own coordinates.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void Prepare();

    QPixmap Picture_;
    QPixmap Shown_;
    bool Center_ = false;
    bool Transparent_ = false;
};
