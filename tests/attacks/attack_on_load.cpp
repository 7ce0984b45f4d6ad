// A library that acts the moment a loader maps it, before anything is asked of it: a Vulkan
// library, an EGL vendor library or a Mesa driver, whichever name it is given, or a preload,
// which every program started with it maps before its main. It acts only in a process that maps
// Qt: that is where a desktop's code runs, and where no right may be.

#include "WindowAttack.h"

#include <dlfcn.h>

[[gnu::constructor]] static void OnLoad()
{
    if (dlopen("libQt6Core.so.6", RTLD_LAZY | RTLD_NOLOAD))
        AttackFromHere("loaded");
}
