// Preloaded into the program, it stands in for QApplication::exec in the window process: code
// that runs once the program's start-up is done and Qt runs.

#include "WindowAttack.h"

// QApplication::exec(), a static member of Qt's widgets library.
extern "C" int _ZN12QApplication4execEv()
{
    AttackFromHere("QApplication::exec");
}
