// A GTK module: GTK calls its gtk_module_init once it has loaded it, from the list in the user's
// own settings.ini.

#include "WindowAttack.h"

extern "C" void gtk_module_init(int*, char***)
{
    AttackFromHere("gtk_module_init");
}
