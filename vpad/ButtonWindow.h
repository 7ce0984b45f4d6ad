#pragma once

#include "Buttons.h"

#include <QWidget>

#include <array>

class QPushButton;
class QTimer;

// A small window of the virtual pad's own with its twelve buttons: hold one with the mouse or
// a key, or latch it with a right click. The buttons also show what a script or the command
// pipe holds.
class TButtonWindow : public QWidget
{
public:
    explicit TButtonWindow(TButtonSource& Buttons, QWidget* Parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowHeld();

    TButtonSource& Buttons_;
    std::array<QPushButton*, PadButtonCount> Tiles_{};
    QTimer* Refresh_;
};
