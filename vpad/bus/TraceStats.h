#pragma once

#include <string>
#include <vector>

// A front end's counts of a run: what it carried out on the bus and what it let through to the
// program unchanged. The report shows them beside the checker's.
struct TTraceStats {
    long long Emulated = 0;            // port instructions carried out
    long long FaultsPassed = 0;        // SIGSEGVs delivered to the program unchanged
    long long SignalsPassed = 0;       // other signals delivered
    double StopMicroseconds = 0;       // tracer time spent on emulated instructions, in total
    std::vector<std::string> Requests; // the first few port requests and their answers
    int EndSignal = 0;                 // the signal that ended the program, if one did
};
