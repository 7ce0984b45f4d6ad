#pragma once

#include <string>

// Whether the machine would let Program drive the ports itself, without the virtual pad: Program
// must be a file the caller can execute, the kernel must have ioperm and not be locked down
// against it, and Program must start with CAP_SYS_RAWIO, by the route the caller's own exec of it
// takes: as root (effective uid 0, whose exec keeps the capability), through an ambient
// capability, or from its own file capability where the kernel honours that. The caller's own
// rights count only as far as the exec passes them on. Why explains a "no" in a few words.
bool DirectPortAccess(const std::string& Program, std::string& Why);

// What decides it, as found on this machine for one program.
struct TDirectFacts {
    bool Executable = false; // a regular file the caller may execute
    bool KernelHasIoperm = false;
    bool LockedDown = false;
    bool RootExec = false;      // effective uid 0, without SECBIT_NOROOT
    bool AmbientRawio = false;  // the caller's ambient set holds the capability
    bool BoundingRawio = false; // the caller's bounding set holds it, which every exec obeys
    bool NoNewPrivs = false;    // no exec may raise rights: file capabilities are ignored
    bool FileRawio = false;     // the file carries cap_sys_rawio, permitted and effective
    bool NosuidMount = false;   // its file system is mounted nosuid: file capabilities ignored
};
TDirectFacts DirectFactsOf(const std::string& Program);

// The judgement on those facts.
bool JudgeDirectAccess(const TDirectFacts& Facts, const std::string& Program, std::string& Why);
