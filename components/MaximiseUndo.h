#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Qt's own title bar on Wayland offers to maximise every window, fixed-size ones included, and
// a compositor that grants it then insists on a surface of the maximised size, which a window
// of fixed size cannot take: it ends the program. So once such a maximise has been asked the
// window may take any size; when it is granted the window asks to be restored, and it takes its
// fixed size back when that is granted. A compositor that refuses the maximise leaves the window
// free to resize until the next one.
class TMaximiseUndo : public QObject
{
public:
    // Looks after the top-level window, on Wayland only; the watch lives as long as the window.
    static void Watch(QWidget* Window);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    explicit TMaximiseUndo(QWidget* Window);
    // A state the window was given, by its title bar, the program or the compositor.
    void Asked(Qt::WindowState State);
    // What the compositor has granted.
    void Granted(Qt::WindowStates States);
    void Restore();

    QWidget* Window_;
    QSize Fixed_;
    bool Connected_ = false;
    bool Following_ = false;
    bool Maximised_ = false;
};
