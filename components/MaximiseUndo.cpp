#include "MaximiseUndo.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

void TMaximiseUndo::Watch(QWidget* Window)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        new TMaximiseUndo(Window);
}

TMaximiseUndo::TMaximiseUndo(QWidget* Window) : QObject(Window), Window_(Window)
{
    Window->installEventFilter(this);
}

bool TMaximiseUndo::eventFilter(QObject* Watched, QEvent* Event)
{
    QWindow* Handle = Window_->windowHandle();
    if (Watched == Window_ && Event->type() == QEvent::Show && !Connected_ && Handle) {
        // The title bar sets the state on the window handle, not through the widget, and the
        // compositor's answers reach the handle even where the widget's state stays the same.
        connect(Handle, &QWindow::windowStateChanged, this, &TMaximiseUndo::Asked);
        Handle->installEventFilter(this);
        Connected_ = true;
    }
    if (Watched == Handle && Event->type() == QEvent::WindowStateChange && Event->spontaneous())
        Granted(Handle->windowStates());
    return false;
}

void TMaximiseUndo::Asked(Qt::WindowState State)
{
    const bool Fixed = Window_->minimumSize() == Window_->maximumSize();
    if (State == Qt::WindowMaximized && !Following_ && Fixed) {
        // The request has gone to the compositor already; its answer must find a window that
        // can take the size it brings.
        Fixed_ = Window_->size();
        Following_ = true;
        Maximised_ = false;
        Window_->setMinimumSize(0, 0);
        Window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TMaximiseUndo::Granted(Qt::WindowStates States)
{
    if (!Following_)
        return;
    if (States.testFlag(Qt::WindowMaximized)) {
        Maximised_ = true;
        // Asked once the window has shown the maximised size: until then the compositor
        // still counts it unmaximised and would take the request for one already done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QWindow* Handle = Window_->windowHandle();
                Handle->setWindowStates(Handle->windowStates() & ~Qt::WindowMaximized);
            },
            Qt::QueuedConnection);
    } else if (Maximised_) {
        // Only now has the compositor let go of the maximised size.
        Restore();
    }
}

void TMaximiseUndo::Restore()
{
    Following_ = false;
    Maximised_ = false;
    Window_->setFixedSize(Fixed_);
}
