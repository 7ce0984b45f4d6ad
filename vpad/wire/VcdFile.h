#pragma once

#include <string>
#include <string_view>

// Where the wire's VCD file goes: the path the user names, checked before the program starts
// just as the JSON report's path is (another user's entry in a sticky folder is refused). A plain
// file (or a path not there yet) is written beside it, as PATH.part, and renamed over it once the
// capture is complete, so a reader never opens half a capture and a run that fails leaves the old
// file as it was. Anything else (a device, a pipe, a symlink, /dev/stdout) is opened once, as a
// shell redirection would, and written as the run goes.
class TVcdFile
{
public:
    TVcdFile() = default;
    ~TVcdFile();
    TVcdFile(const TVcdFile&) = delete;
    TVcdFile& operator=(const TVcdFile&) = delete;

    // Makes sure the capture can be written there; says why not in Error.
    bool Open(const std::string& Path, std::string& Error);
    bool IsOpen() const { return Fd_ >= 0; }
    // Appends Text; false, with Error, when it could not.
    bool Write(std::string_view Text, std::string& Error);
    // Completes the capture: a plain file takes its place. False, with Error, when it could not.
    bool Close(std::string& Error);
    // Gives up a capture that could not be completed: a plain file stays as it was.
    void Abandon();

private:
    std::string Path_;
    std::string Partial_; // empty when the target is written directly
    int Fd_ = -1;
};
