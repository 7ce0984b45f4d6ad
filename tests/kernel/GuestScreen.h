#pragma once

#include "GuestMonitor.h"
#include "Tiles.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

// The guest's framebuffer as QEMU shows it, with Padloom's main window on it: the framebuffer
// platform draws each window at its own place without a frame, on black.
class TGuestScreen
{
public:
    // Pictures go through a file at PicturePath.
    TGuestScreen(TGuestMonitor& Monitor, const QString& PicturePath)
        : Monitor_(Monitor), PicturePath_(PicturePath)
    {
    }

    // Takes a new picture of the screen; false when QEMU gave none.
    bool Look();
    const QImage& Picture() const { return Picture_; }

    // Waits up to Ms for the main window with its pad panel drawn, its settings closed, on a
    // screen that has stopped changing; learns where its client area begins.
    bool WaitForWindow(int Ms);
    // Where the windows are on the latest picture: everything that is not black.
    QRect Windows() const;
    // The menu bar's height, as learned at start.
    int MenuHeight() const { return MenuHeight_; }
    // The main window's client area on the latest picture, from the place learned at start.
    QImage Client() const;
    TTileReading Tiles() const { return ReadTiles(Client()); }

    // Looks again and again until Holds is true of the screen, for up to Ms.
    bool WaitUntil(const std::function<bool()>& Holds, int Ms);

private:
    TGuestMonitor& Monitor_;
    QString PicturePath_;
    QImage Picture_;
    QPoint ClientOrigin_;
    int ClientWidth_ = 0;
    int MenuHeight_ = 0;
};
