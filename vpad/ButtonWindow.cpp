/*
 * Puts the virtual pad's twelve buttons in a window as push buttons on a grid and drives one
 * shared button source from them. Mouse presses, keys and right clicks each go through the
 * source's Apply; the tiles hold no state of their own. ShowHeld reads the source's held mask back
 * into them right after each local change, and every 50 ms for buttons held from elsewhere. Tiles_
 * is indexed by button, so bit i of the mask and Tiles_[i] are the same button.
 */
#include "ButtonWindow.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// How often the tiles catch up with buttons held by a script or the command pipe.
constexpr int RefreshIntervalMs = 50;

// One button's tile: its cell in the grid, the key that holds it and its caption.
struct TPlace {
    TPadButton Button;
    int Row;
    int Column;
    Qt::Key Key;
    const char* Label;
};

// Laid out roughly as on the pad: shoulders on top, the cross left, the four letters right.
constexpr TPlace Places[] = {
    {pbL, 0, 0, Qt::Key_L, "L"},
    {pbR, 0, 6, Qt::Key_R, "R"},
    {pbUp, 1, 1, Qt::Key_Up, "Up"},
    {pbX, 1, 5, Qt::Key_X, "X"},
    {pbLeft, 2, 0, Qt::Key_Left, "Left"},
    {pbRight, 2, 2, Qt::Key_Right, "Right"},
    {pbY, 2, 4, Qt::Key_Y, "Y"},
    {pbA, 2, 6, Qt::Key_A, "A"},
    {pbDown, 3, 1, Qt::Key_Down, "Down"},
    {pbB, 3, 5, Qt::Key_B, "B"},
    {pbSelect, 4, 2, Qt::Key_Space, "Select"},
    {pbStart, 4, 4, Qt::Key_Return, "Start"},
};

// Finds the button a key holds, or nothing when no tile uses that key.
std::optional<TPadButton> ButtonOfKey(int Key)
{
    // The keypad's Enter is folded into Return first, so either key holds Start.
    if (Key == Qt::Key_Enter)
        Key = Qt::Key_Return;
    for (const TPlace& Place : Places)
        if (Place.Key == Key)
            return Place.Button;
    return std::nullopt;
}

} // namespace

TButtonWindow::TButtonWindow(TButtonSource& Buttons, QWidget* Parent)
    : QWidget(Parent), Buttons_(Buttons), Refresh_(new QTimer(this))
{
    setWindowTitle("Virtual pad");
    auto* Grid = new QGridLayout;
    for (const TPlace& Place : Places) {
        auto* Tile = new QPushButton(Place.Label, this);
        // The window takes the keys; a focused button would eat Space and Return.
        Tile->setFocusPolicy(Qt::NoFocus);
        // The window sees the tile's events first, so it can catch right clicks before the button
        // acts on them.
        Tile->installEventFilter(this);
        const TPadButton Button = Place.Button;
        // A left press on the tile holds the button until the matching release.
        connect(Tile, &QPushButton::pressed, this, [this, Button] {
            Buttons_.Apply({Button, true});
        });
        connect(Tile, &QPushButton::released, this, [this, Button] {
            Buttons_.Apply({Button, false});
        });
        // Stored by button rather than by place, so ShowHeld can match each bit of the mask to its
        // tile.
        Tiles_[Button] = Tile;
        Grid->addWidget(Tile, Place.Row, Place.Column);
    }
    auto* Hint = new QLabel("Hold a button with the mouse or a key (arrows, A B X Y L R, "
                            "Space = Select, Enter = Start); right-click latches it.",
                            this);
    Hint->setWordWrap(true);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Grid);
    Layout->addWidget(Hint);
    // The window needs the focus to get the keys, since no tile can take it.
    setFocusPolicy(Qt::StrongFocus);

    connect(Refresh_, &QTimer::timeout, this, &TButtonWindow::ShowHeld);
    Refresh_->start(RefreshIntervalMs);
}

void TButtonWindow::ShowHeld()
{
    const std::uint16_t Held = Buttons_.Held();
    for (int Index = 0; Index < PadButtonCount; ++Index) {
        // For example, a mask of 0b101 shows buttons 0 and 2 down and all others up.
        const bool Down = (Held >> Index) & 1;
        if (Tiles_[Index]->isDown() != Down)
            Tiles_[Index]->setDown(Down);
    }
}

void TButtonWindow::keyPressEvent(QKeyEvent* Event)
{
    const auto Button = ButtonOfKey(Event->key());
    // Keys that hold no button go on to QWidget's own handling.
    if (!Button) {
        QWidget::keyPressEvent(Event);
        return;
    }
    // A key held down repeats its press; only the first press and the real release are applied.
    if (!Event->isAutoRepeat())
        Buttons_.Apply({*Button, true});
    // Redrawn at once instead of waiting up to 50 ms for the next refresh.
    ShowHeld();
}

void TButtonWindow::keyReleaseEvent(QKeyEvent* Event)
{
    const auto Button = ButtonOfKey(Event->key());
    if (!Button) {
        QWidget::keyReleaseEvent(Event);
        return;
    }
    if (!Event->isAutoRepeat())
        Buttons_.Apply({*Button, false});
    ShowHeld();
}

bool TButtonWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    // A right click toggles the button and keeps it so, to hold several with the mouse.
    if (Event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
        // Looks for the tile that was clicked; an object that is no tile falls through to the
        // default handling.
        for (int Index = 0; Index < PadButtonCount; ++Index) {
            if (Tiles_[Index] != Watched)
                continue;
            const bool Held = (Buttons_.Held() >> Index) & 1;
            // Flips the held bit, so a second right click releases a latched button.
            Buttons_.Apply({Index, !Held});
            ShowHeld();
            // Returning true keeps the press from the tile, so it neither goes down nor emits
            // pressed.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
