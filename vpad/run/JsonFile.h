#pragma once

#include <string>

// Where the JSON report goes: the path the user names, opened as named. A plain file (or a
// path not there yet) is brought up to date while the program runs, each time written beside
// it and renamed over it, so a reader never sees half a report. Anything else (a device, a
// pipe, a symlink, /dev/stdout) is opened once at the start, as a shell redirection would,
// never replaced, and gets the final report only.
class TJsonFile
{
public:
    TJsonFile() = default;
    ~TJsonFile();
    TJsonFile(const TJsonFile&) = delete;
    TJsonFile& operator=(const TJsonFile&) = delete;

    // Makes sure the report can be written there; says why not in Error.
    bool Open(const std::string& Path, std::string& Error);
    bool IsOpen() const { return Open_; }
    // Whether reports before the final one are written too.
    bool FollowsTheRun() const { return Plain_; }

    bool Write(const std::string& Json, std::string& Error);

private:
    bool WritePlain(const std::string& Json, std::string& Error);
    bool WriteOpened(const std::string& Json, std::string& Error);

    std::string Path_;
    bool Open_ = false;
    bool Plain_ = false;
    int Fd_ = -1; // the opened target when not plain
};
