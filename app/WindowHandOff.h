#pragma once

#include <string>

// How the launcher becomes the window program and hands it its end of the port reader's
// channel: the descriptor stays open through exec, and this variable holds its number.
inline constexpr const char* ReaderChannelVariable = "PADLOOM_READER_CHANNEL";

// Executes the window program in place of the launcher: the file named by the build beside the
// launcher's own file, or else where the installation puts it. Argv[0] and the first Argc - 1
// further arguments go with it. Returns only if no file could be executed, with why in Error.
void ExecWindowProgram(int Argc, char** Argv, int Channel, std::string& Error);

// The window program's side: the channel the launcher handed over, checked to be a message
// socket pair this very process made before its exec. The variable is forgotten. On failure, -1
// and why in Error.
int TakeReaderChannel(std::string& Error);

// The window program's start-up, before anything else it links runs: the channel taken
// (TakeReaderChannel), every right its user lacks refused and the rest shut off
// (SecureStartup), and from then on each pad read sent to the reader (UsePortReader). False,
// with why in Refusal, when the program must not go on.
bool StartWindowProgram(std::string& Refusal);
