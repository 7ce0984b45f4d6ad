#include "GuestScreen.h"

#include <QDeadlineTimer>

namespace
{

// A row or column of the screen belongs to a window when at least this many of its pixels are
// not black: more than any speck the console could leave.
constexpr int WindowPixels = 40;
// The deepest the pad panel's top may lie below the window's: a menu bar, in pixels.
constexpr int DeepestMenu = 40;

bool IsBlack(QRgb Pixel)
{
    return qRed(Pixel) + qGreen(Pixel) + qBlue(Pixel) == 0;
}

} // namespace

bool TGuestScreen::Look()
{
    const QImage Picture = Monitor_.Screen(PicturePath_);
    if (Picture.isNull())
        return false;
    // QEMU's picture of the 24-bit VESA screen comes with red and blue swapped: the button face
    // #D4D0C8 as #C8D0D4, the error icon's red disc blue.
    Picture_ = Picture.convertToFormat(QImage::Format_RGB32).rgbSwapped();
    return true;
}

QRect TGuestScreen::Windows() const
{
    QRect Found;
    std::vector<int> Columns(Picture_.width(), 0);
    int Top = -1, Bottom = -1;
    for (int Y = 0; Y < Picture_.height(); ++Y) {
        const auto* Line = reinterpret_cast<const QRgb*>(Picture_.constScanLine(Y));
        int InRow = 0;
        for (int X = 0; X < Picture_.width(); ++X)
            if (!IsBlack(Line[X])) {
                ++InRow;
                ++Columns[X];
            }
        if (InRow >= WindowPixels) {
            Top = Top < 0 ? Y : Top;
            Bottom = Y;
        }
    }
    int Left = -1, Right = -1;
    for (int X = 0; X < Picture_.width(); ++X)
        if (Columns[X] >= WindowPixels) {
            Left = Left < 0 ? X : Left;
            Right = X;
        }
    if (Top < 0 || Left < 0)
        return {};
    return QRect(QPoint(Left, Top), QPoint(Right, Bottom));
}

bool TGuestScreen::WaitForWindow(int Ms)
{
    // The framebuffer platform draws a new window in parts: a window is judged on a picture
    // the next one repeats, once the drawing has ended.
    QImage Last;
    return WaitUntil(
        [this, &Last] {
            const bool Steady = Picture_ == Last;
            Last = Picture_;
            if (!Steady)
                return false;
            const QRect Window = Windows();
            const QImage Picture = Picture_.copy(Window);
            for (int Menu = 1; Menu < DeepestMenu; ++Menu)
                if (PanelTopAt(Picture, Menu)) {
                    ClientOrigin_ = Window.topLeft() + QPoint(0, Menu);
                    ClientWidth_ = Window.width();
                    MenuHeight_ = Menu;
                    return true;
                }
            return false;
        },
        Ms);
}

QImage TGuestScreen::Client() const
{
    const QRect Window = Windows();
    if (ClientWidth_ == 0 || Window.isEmpty())
        return {};
    return Picture_.copy(
        QRect(ClientOrigin_, QPoint(ClientOrigin_.x() + ClientWidth_ - 1, Window.bottom())));
}

bool TGuestScreen::WaitUntil(const std::function<bool()>& Holds, int Ms)
{
    const QDeadlineTimer Deadline(Ms);
    do {
        if (Look() && Holds())
            return true;
    } while (!Deadline.hasExpired());
    return false;
}
