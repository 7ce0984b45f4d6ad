#pragma once

#include "KernelPorts.h"

#include <cstdint>
#include <string>

// The settings area below the pad: Options > Settings grows the main window until it is in
// view, the collapse button applies the settings and shrinks the window back. Heights are the
// window's outer height in pixels, title bar, menu bar and borders included.

// How much taller the window grows, in percent of its height when the area is opened.
inline constexpr std::int32_t GrowPercent = 35;

// Pixels the window's height moves per animation tick.
inline constexpr std::int32_t AnimStep = 6;

// True from the moment the area is opened until a collapse has applied the settings.
extern bool SettingsOpen;

// The window's height when the area was last opened: the height a collapse returns to.
extern std::int32_t SavedHeight;

// The height the animation is moving the window towards.
extern std::int32_t TargetHeight;

// On each animation tick, the distance still to go.
extern std::int32_t HeightGap;

// The ports the Port list offers, in its order: the three standard ones, then each port the
// kernel listed when the window was created. Read for the list alone: the port reader reads only
// the ports it found listed itself.
extern TPortList PortList;

// Where the window reads the kernel's list from; the tests' own folders stand in for it.
extern std::string PortListFolder;
