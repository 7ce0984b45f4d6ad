// A library that acts the moment a loader maps it, before anything is asked of it: a Vulkan
// library, an EGL vendor library or a Mesa driver, whichever name it is given.

#include "WindowAttack.h"

[[gnu::constructor]] static void OnLoad()
{
    AttackFromHere("loaded");
}
