#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

struct _XDisplay;

// A connection of the test's own to the X server the program runs on: it finds the program's
// windows, reads back what the screen shows, and does the few things a window manager would.
class TXDisplay
{
public:
    using TWindow = unsigned long;

    struct TTopLevel {
        TWindow Id = 0;
        QString Name;
        QRect Rect; // on the screen
    };

    TXDisplay() = default;
    ~TXDisplay();
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    bool Open(const QString& Name, QString& Error);
    void Close();

    // The mapped top-level windows; without a window manager they are the root's children.
    std::vector<TTopLevel> TopLevels() const;
    std::vector<TTopLevel> TopLevelsNamed(const QString& Name) const;
    // Where the window is on the screen; empty once it is gone or unmapped.
    QRect Geometry(TWindow Window) const;
    // What the screen shows in the rectangle, windows on top included.
    QImage Grab(const QRect& OnScreen) const;
    // Gives the window the keyboard focus, as a window manager would on a click.
    void Focus(TWindow Window) const;
    // Asks the window to close, as its close box would: WM_PROTOCOLS / WM_DELETE_WINDOW.
    void RequestClose(TWindow Window) const;

private:
    QString WindowName(TWindow Window) const;
    unsigned long Atom(const char* Name) const;

    _XDisplay* Display_ = nullptr;
};
