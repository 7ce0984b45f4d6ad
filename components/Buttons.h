#pragma once

#include <QPushButton>
#include <QToolButton>

// A push button that takes the keyboard focus when it is pressed or tabbed to; Enter presses it
// while it has the focus, as Space does. Taking the focus
// runs the check of the control that had it; if that control refuses to let it go, the press
// is dropped: the button is not drawn down and its click (clicked) does not fire.
class TButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TButton(QWidget* Parent = nullptr);

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
};

// A flat button that never takes the keyboard focus, so pressing it leaves the focused control
// where it is and runs no check on it. Its click is clicked.
class TSpeedButton : public QToolButton
{
    Q_OBJECT
    // Flat: no frame until the mouse is over it.
    Q_PROPERTY(bool flat READ flat WRITE setFlat)

public:
    explicit TSpeedButton(QWidget* Parent = nullptr);

    bool flat() const { return autoRaise(); }
    void setFlat(bool Flat) { setAutoRaise(Flat); }
};
