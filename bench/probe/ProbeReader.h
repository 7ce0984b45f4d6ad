#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

// The probe's polls through a port reader of its own, as the program makes them: the launcher's
// reader, split off and locked down the same way, answers each poll on the simulated port in its
// own process. The buttons the probe holds reach it through memory the two share, and it judges
// every read it makes against the pad protocol there.

// Splits the reader off; before the application starts, as the launcher does. On failure says
// why in Refusal, and the polls stay in this process.
bool StartProbeReader(std::string& Refusal);

// The reader's process id, 0 without one.
pid_t ProbeReaderPid();

// Holds Held (bit n for button n) on the pad the polls read: the reader's, or this process's.
void HoldButtons(std::uint16_t Held);

// The reads the reader has made and judged so far (each is judged once the next begins), and
// how many of them broke the pad protocol.
struct TReaderReads {
    long Reads = 0;
    long Malformed = 0;
};
TReaderReads ReaderReads();
