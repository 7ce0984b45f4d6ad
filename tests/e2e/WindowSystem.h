#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// What the tests need of the window system the program's windows are on, told by the window
// system itself: an X server, or a Wayland compositor. It finds the top-level windows, reads
// back what the screen shows, and gives the keyboard and the mouse to them as a user does.
class TWindowSystem
{
public:
    using TWindow = unsigned long;

    struct TTopLevel {
        TWindow Id = 0;
        QString Name;
        QRect Rect;  // the program's own window on the screen, the menu bar included
        QRect Frame; // what is drawn around it, title bar included, or Rect without anything
    };

    virtual ~TWindowSystem() = default;

    // The program's top-level windows now on the screen.
    virtual std::vector<TTopLevel> TopLevels() const = 0;
    std::vector<TTopLevel> TopLevelsNamed(const QString& Name) const;
    // The largest window of that name, where a program has several; Id 0 when there is none.
    TTopLevel LargestNamed(const QString& Name) const;
    // Where the program's popups (open menus and drop-down lists) are on the screen.
    virtual std::vector<QRect> Popups() const = 0;
    // Where the window is on the screen; empty once it is gone or hidden.
    virtual QRect Geometry(TWindow Window) const = 0;
    // Where the window and what is drawn around it are on the screen; empty once it is gone.
    virtual QRect Frame(TWindow Window) const = 0;
    virtual QSize ScreenSize() const = 0;
    // What the screen shows in the rectangle, windows on top included.
    virtual QImage Grab(const QRect& OnScreen) const = 0;
    // The window this one is transient for, 0 for none.
    virtual TWindow TransientFor(TWindow Window) const = 0;
    // The smallest and largest size the program allows its window; empty where it sets none.
    virtual QSize MinimumSize(TWindow Window) const = 0;
    virtual QSize MaximumSize(TWindow Window) const = 0;
    // The window that has the keyboard now, 0 for none.
    virtual TWindow Focused() const = 0;

    // Gives the window the keyboard as a click on it would.
    virtual void Focus(TWindow Window) const = 0;
    // Asks the window to close, as its close box does.
    virtual void RequestClose(TWindow Window) const = 0;
    // xdotool key names, to whichever window has the keyboard, as a user types.
    virtual bool Keys(const QStringList& Keys) const = 0;
    // A left click at a point of the screen, nothing else.
    virtual bool Click(QPoint At) const = 0;
    // The pointer moved to a point of the screen, nothing pressed.
    virtual bool PointAt(QPoint At) const = 0;
};

// "WxH at X,Y", for a failing check's message.
QString DescribeRect(const QRect& Rect);
