#pragma once

#include "Buttons.h"

#include <string>
#include <thread>

// Watches a file or named pipe for button commands ("press A", "release A", "release all"), one
// a line, and applies each to the virtual pad as it arrives. A missing path is created as a
// named pipe; a regular file is followed as it grows.
class TCommandWatcher
{
public:
    explicit TCommandWatcher(TButtonSource& Buttons) : Buttons_(Buttons) {}
    ~TCommandWatcher();
    TCommandWatcher(const TCommandWatcher&) = delete;
    TCommandWatcher& operator=(const TCommandWatcher&) = delete;

    bool Start(const std::string& Path, std::string& Error);

private:
    void Watch();
    void Take(std::string_view Chunk);

    TButtonSource& Buttons_;
    int File_ = -1;
    bool Fifo_ = false;
    int Stop_[2] = {-1, -1}; // written once to end the watching thread
    std::string Partial_;
    std::thread Thread_;
};
