#pragma once

#include "padloom.h"
#include "settings.h"
#include "SimPort.h"

// Every test of the main window begins where a fresh start of the program begins: the process-wide
// values at their initial values and the simulated port with nothing held.
inline void ResetToStartState()
{
    TSimulatedPort::Instance().Reset();
    PadState = TPadState{};
    PortBase = PortChoices[0];
    Frequency = 20;
    SettingsOpen = false;
    SavedHeight = TargetHeight = HeightGap = 0;
}
