#pragma once

#include <string>
#include <string_view>

// Where the wire's trace goes: the path the user names, checked before the program starts
// just as the JSON report's path is (another user's entry in a sticky folder is refused). A plain
// file (or a path not there yet) is written beside it, as PATH.part, and renamed over it once the
// trace is complete, so a reader never opens half a trace and a run that fails leaves the old file
// as it was. Anything else (a device, a pipe, a symlink, /dev/stdout) is opened once, as a shell
// redirection would, and written as the run goes.
class TTraceFile
{
public:
    TTraceFile() = default;
    ~TTraceFile();
    TTraceFile(const TTraceFile&) = delete;
    TTraceFile& operator=(const TTraceFile&) = delete;

    // Makes sure the trace can be written there; says why not in Error.
    bool Open(const std::string& Path, std::string& Error);
    bool IsOpen() const { return Fd_ >= 0; }
    // Appends Text; false, with Error, when it could not.
    bool Write(std::string_view Text, std::string& Error);
    // Completes the trace: a plain file takes its place. False, with Error, when it could not.
    bool Close(std::string& Error);
    // Gives up a trace that could not be completed: a plain file stays as it was.
    void Abandon();

private:
    std::string Path_;
    std::string Partial_; // empty when the target is written directly
    int Fd_ = -1;
};
