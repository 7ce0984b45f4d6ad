#pragma once

#include <string_view>

// The environment and command line through which whoever starts the program could have Qt load
// code of theirs into it. While the process holds rights its user does not have, that code would
// run with the port rights the program holds.

// Whether the kernel started this process in secure-execution mode: from a file with
// capabilities or a set-user-id or set-group-id file, with rights the caller lacks.
bool SecureExecution();

// Whether the variable Name makes Qt, or GTK through Qt's GTK theme, load code: it names a
// folder to load plugins or modules from, a plugin to load, or a file listing modules.
bool LoadsCode(std::string_view Name);

// Removes every variable LoadsCode names from the environment. Call before the application
// object exists: Qt reads them once, when it starts.
void ForgetCodeLoadingVariables();

// How many of the Argc command-line arguments the application object may see: Qt's own options
// -platformpluginpath, -platformtheme, -style and -plugin load code too, so in secure execution
// it sees the program's name only.
//
// Qt also looks for plugins in the folder that holds the program's file, whatever the mode; only
// a folder that no one but root can change keeps that safe.
int ArgumentsForQt(int Argc);
