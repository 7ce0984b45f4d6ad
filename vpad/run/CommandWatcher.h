#pragma once

#include "CommandLines.h"
#include "PadButtons.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

// Watches a file or named pipe for button commands ("press A", "release A", "release all"), one
// a line, and applies each to the virtual pad as its newline arrives. A missing path is created
// as a named pipe. A regular file is followed as it grows, from the start again when it is
// truncated or replaced; a pipe drops an unfinished line when its writer leaves. A directory is
// refused.
class TCommandWatcher
{
public:
    // Tool names the program in what it says on stderr.
    explicit TCommandWatcher(TButtonSource& Buttons, std::string Tool = "padloom-vpad")
        : Buttons_(Buttons), Tool_(std::move(Tool))
    {
    }
    ~TCommandWatcher();
    TCommandWatcher(const TCommandWatcher&) = delete;
    TCommandWatcher& operator=(const TCommandWatcher&) = delete;

    // A front end's own commands: lines that are no button command go to Handler first, on
    // the watching thread, and count as ignored only when it returns false. Set before Start.
    void TakeOtherLines(std::function<bool(std::string_view Line)> Handler)
    {
        OtherLines_ = std::move(Handler);
    }

    bool Start(const std::string& Path, std::string& Error);

private:
    enum class TKind { File, Pipe, Other };

    void Watch();
    // Waits for bytes or the stop request; false once stopping.
    bool Wait(bool AtEnd);
    // At the end of what there is: true to go on reading, false when nothing more will come.
    bool OnEnd();
    bool FileWasRewritten();
    // Opens the path afresh; false when it cannot, and nothing more is read.
    bool Reopen();
    void DropUnfinished(const char* Why);
    void Take(std::string_view Chunk);

    TButtonSource& Buttons_;
    const std::string Tool_;
    std::string Path_;
    TKind Kind_ = TKind::Other;
    int File_ = -1;
    ino_t Inode_ = 0;
    int Stop_[2] = {-1, -1}; // written once to end the watching thread
    TLineAssembler Lines_;
    std::function<bool(std::string_view)> OtherLines_;
    std::thread Thread_;
};
