/*
 * Holds the designed rectangle of each control for CompareToDesign, which matches them to widgets
 * by name, and the designed client area. The SizesItself flag marks the labels whose size comes
 * from their caption's font metrics rather than from the array.
 */
#pragma once

#include "DesignedControl.h"

#include <array>

// The main window's controls where they are designed. Labels size themselves to their caption,
// so only their corner is fixed.

inline constexpr std::array<TDesignedControl, 28> DesignedControls{{
    {"Panel1", {0, 0, 465, 176}},
    {"Btn_L", {5, 5, 171, 31}},
    {"Btn_R", {289, 5, 171, 31}},
    {"Bevel2", {5, 40, 456, 16}},
    {"Image1", {140, 34, 185, 87}},
    {"Panel3", {5, 46, 132, 125}},
    {"Up", {50, 14, 31, 35}},
    {"Left", {10, 50, 40, 26}},
    {"Right", {80, 50, 41, 26}},
    {"Down", {50, 78, 31, 35}},
    {"Panel2", {330, 46, 130, 125}},
    {"Btn_X", {65, 10, 41, 36}},
    {"Btn_Y", {10, 30, 40, 36}},
    {"Btn_A", {80, 60, 41, 36}},
    {"Btn_B", {25, 80, 41, 36}},
    {"Select", {194, 105, 16, 37}},
    {"Start", {250, 105, 16, 37}},
    {"Label1", {184, 145, 44, 16}, true},
    {"Label2", {239, 145, 40, 16}, true},
    {"Label5", {15, 180, 72, 24}, true},
    {"Bevel1", {15, 206, 442, 16}},
    {"Label3", {20, 220, 31, 18}, true},
    {"CBPort", {55, 215, 96, 24}},
    {"Label4", {171, 220, 72, 18}, true},
    {"EDFreq", {250, 215, 79, 24}},
    {"Label6", {332, 220, 17, 18}, true},
    {"BtnOK", {361, 215, 60, 25}},
    {"BtnSobe", {430, 215, 25, 25}},
}};

// Equals Panel1's width and height, so that panel spans the whole designed client area.
inline constexpr int DesignedClientWidth = 465;
inline constexpr int DesignedClientHeight = 176;
