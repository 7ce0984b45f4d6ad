#pragma once

#include "DesignedControl.h"

#include <array>
#include <string_view>

// The main window as its layout is designed: what the unit tests compare the window with, and
// where the end-to-end tests find its controls on the screen.

inline constexpr int DesignedClientWidth = 465;
inline constexpr int DesignedClientHeight = 176;

// clang-format off
inline constexpr std::array<TDesignedControl, 28> DesignedControls{{
    {"Panel1",  nullptr,  {0, 0, 465, 176}},
    {"Btn_L",   "Panel1", {5, 5, 171, 31}},
    {"Btn_R",   "Panel1", {289, 5, 171, 31}},
    {"Bevel2",  "Panel1", {5, 40, 456, 16}},
    {"Image1",  "Panel1", {140, 34, 185, 87}},
    {"Panel3",  "Panel1", {5, 46, 132, 125}},
    {"Up",      "Panel3", {50, 14, 31, 35}},
    {"Left",    "Panel3", {10, 50, 40, 26}},
    {"Right",   "Panel3", {80, 50, 41, 26}},
    {"Down",    "Panel3", {50, 78, 31, 35}},
    {"Panel2",  "Panel1", {330, 46, 130, 125}},
    {"Btn_X",   "Panel2", {65, 10, 41, 36}},
    {"Btn_Y",   "Panel2", {10, 30, 40, 36}},
    {"Btn_A",   "Panel2", {80, 60, 41, 36}},
    {"Btn_B",   "Panel2", {25, 80, 41, 36}},
    {"Select",  "Panel1", {194, 105, 16, 37}},
    {"Start",   "Panel1", {250, 105, 16, 37}},
    {"Label1",  "Panel1", {184, 145, 44, 16}, true},
    {"Label2",  "Panel1", {239, 145, 40, 16}, true},
    {"Label5",  nullptr,  {15, 180, 72, 24}, true},
    {"Bevel1",  nullptr,  {15, 206, 442, 16}},
    {"Label3",  nullptr,  {20, 220, 31, 18}, true},
    {"CBPort",  nullptr,  {55, 215, 96, 24}},
    {"Label4",  nullptr,  {171, 220, 72, 18}, true},
    {"EDFreq",  nullptr,  {250, 215, 79, 24}},
    {"Label6",  nullptr,  {332, 220, 17, 18}, true},
    {"BtnOK",   nullptr,  {361, 215, 60, 25}},
    {"BtnSobe", nullptr,  {430, 215, 25, 25}},
}};
// clang-format on

// The designed control's place in the client area, its parents' offsets added in; empty for a
// name the layout does not have.
constexpr QRect InClient(std::string_view Name)
{
    for (const TDesignedControl& Control : DesignedControls)
        if (Name == Control.Name)
            return Control.Parent ? Control.Rect.translated(InClient(Control.Parent).topLeft())
                                  : Control.Rect;
    return {};
}

// The twelve tiles in the order the pad sends its buttons, with the name the virtual pad knows
// each button by and the tile's caption in Latin-1 (the symbol font's arrows).
struct TPadTile {
    const char* Tile;
    const char* Button;
    const char* Caption;
};

// clang-format off
inline constexpr std::array<TPadTile, 12> PadTiles{{
    {"Btn_B",  "B",      "B"},    {"Btn_Y", "Y",     "Y"},
    {"Select", "Select", ""},     {"Start", "Start", ""},
    {"Up",     "Up",     "\xE9"}, {"Down",  "Down",  "\xEA"},
    {"Left",   "Left",   "\xE7"}, {"Right", "Right", "\xE8"},
    {"Btn_A",  "A",      "A"},    {"Btn_X", "X",     "X"},
    {"Btn_L",  "L",      "L"},    {"Btn_R", "R",     "R"},
}};
// clang-format on

// The outer height the settings area grows the window to: 35 % more, in whole pixels.
constexpr int OpenedHeight(int ClosedHeight)
{
    return ClosedHeight + ClosedHeight * 35 / 100;
}
