#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <set>

// The twelve tiles of the pad drawing where the main window's layout puts them at 120 pixels
// per inch, relative to the window's client area (the frames' offsets added in), each with the
// name the virtual pad knows its button by.
struct TTile {
    const char* Name;
    const char* Button;
    QRect Rect;
};

inline constexpr QPoint DirectionFrame{5, 46};
inline constexpr QPoint FaceFrame{330, 46};

inline const std::array<TTile, 12> Tiles{{
    {"Btn_B", "B", QRect(25, 80, 41, 36).translated(FaceFrame)},
    {"Btn_Y", "Y", QRect(10, 30, 40, 36).translated(FaceFrame)},
    {"Select", "Select", QRect(194, 105, 16, 37)},
    {"Start", "Start", QRect(250, 105, 16, 37)},
    {"Up", "Up", QRect(50, 14, 31, 35).translated(DirectionFrame)},
    {"Down", "Down", QRect(50, 78, 31, 35).translated(DirectionFrame)},
    {"Left", "Left", QRect(10, 50, 40, 26).translated(DirectionFrame)},
    {"Right", "Right", QRect(80, 50, 41, 26).translated(DirectionFrame)},
    {"Btn_A", "A", QRect(80, 60, 41, 36).translated(FaceFrame)},
    {"Btn_X", "X", QRect(65, 10, 41, 36).translated(FaceFrame)},
    {"Btn_L", "L", QRect(5, 5, 171, 31)},
    {"Btn_R", "R", QRect(289, 5, 171, 31)},
}};

// The pad panel that holds them all, raised, filling the client area while the settings are
// closed.
inline constexpr QRect PadPanel(0, 0, 465, 176);

enum class TBevel { Raised, Lowered, Other };

// Reads a 1-pixel bevel off a picture by its edges, corners left out: raised is light on top
// and left and dark on bottom and right, lowered the other way round.
TBevel BevelAt(const QImage& Picture, const QRect& Rect);

// The tiles that show sunken, and a description of any that are neither raised nor sunken.
struct TTileReading {
    std::set<QString> Sunken;
    QString Odd;
    bool operator==(const TTileReading&) const = default;
};
TTileReading ReadTiles(const QImage& Client);

// The readable form of a set of tile names, for failure messages.
QString Describe(const TTileReading& Reading);
