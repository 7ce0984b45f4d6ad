#pragma once

#include "CableRun.h"

#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>

struct fuse;

// The port files: a FUSE file system with one file per parallel port (378, 278, 3bc, and a
// card's port where there is one) that
// answers the Linux parallel-port ioctls as a claimed port device would, each register access
// carried out on the run's bus. Served from one thread, so the accesses reach the bus in the
// order they are made.
class TCableFiles
{
public:
    explicit TCableFiles(TCableRun& Run) : Run_(Run) {}
    ~TCableFiles();
    TCableFiles(const TCableFiles&) = delete;
    TCableFiles& operator=(const TCableFiles&) = delete;

    // Mounts the file system on Dir and serves it on a thread of its own.
    bool Start(const std::string& Dir, std::string& Error);
    // Stops serving and unmounts; nothing reaches the run afterwards.
    void Stop();

    // The file system's answers, on the serving thread; errors as negative errno values.
    int Open(const char* Path, std::uint64_t& Handle);
    void Release(std::uint64_t Handle);
    int Ioctl(std::uint64_t Handle, unsigned Command, void* Data);

    // The port a file names ("/378", a card's "/d010"), or nothing.
    std::optional<std::uint16_t> BaseOf(const char* Path) const;
    // The ports served, a file for each.
    std::span<const std::uint16_t> Bases() const { return Run_.Ports().Played(); }

private:
    struct TOpenFile {
        std::uint16_t Base = 0;
        bool Claimed = false;
    };

    int Register(TOpenFile& File, unsigned Command, void* Data);

    TCableRun& Run_;
    fuse* Fuse_ = nullptr;
    std::thread Serving_;
    std::future<void> Served_; // ready once the serving thread has left its loop
    std::map<std::uint64_t, TOpenFile> Open_;
    std::uint64_t NextHandle_ = 1;
};
