#pragma once

#include "MainWindowLayout.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <set>

// The twelve tiles of the pad drawing where the main window's layout puts them at 120 pixels
// per inch, relative to the window's client area, each with the name the virtual pad knows its
// button by.
struct TTile {
    const char* Name;
    const char* Button;
    QRect Rect;
};

inline constexpr std::array<TTile, PadTiles.size()> Tiles = [] {
    std::array<TTile, PadTiles.size()> All{};
    for (std::size_t Index = 0; Index < PadTiles.size(); ++Index)
        All[Index] = {PadTiles[Index].Tile, PadTiles[Index].Button, InClient(PadTiles[Index].Tile)};
    return All;
}();

// The pad panel that holds them all, raised, filling the client area while the settings are
// closed.
inline constexpr QRect PadPanel = InClient("Panel1");

enum class TBevel { Raised, Lowered, Other };

// Reads a 1-pixel bevel off a picture by its edges, corners left out: raised is light on top
// and left and dark on bottom and right, lowered the other way round.
TBevel BevelAt(const QImage& Picture, const QRect& Rect);

// Whether Row of a picture of the main window is the pad panel's top edge: the first light row
// below the menu bar, which is drawn in the button face. Only a stretch of it from Left is looked
// at, where no other window covers it.
bool PanelTopAt(const QImage& Window, int Row, int Left = 1);
// How wide that stretch is, in pixels: narrower than a window manager leaves uncovered beside a
// message box over the main window.
constexpr int PanelTopStretch = 48;

// The tiles that show sunken, and a description of any that are neither raised nor sunken.
struct TTileReading {
    std::set<QString> Sunken;
    QString Odd;
    bool operator==(const TTileReading&) const = default;
};
TTileReading ReadTiles(const QImage& Client);

// The readable form of a set of tile names, for failure messages.
QString Describe(const TTileReading& Reading);
