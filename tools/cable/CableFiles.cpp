#include "CableFiles.h"

#include "ParallelPorts.h"

#include <fuse.h>
#include <sys/ioctl.h>
// After sys/ioctl.h, whose request encoding it uses.
#include <linux/ppdev.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <sys/stat.h>

namespace
{

constexpr mode_t FolderMode = S_IFDIR | 0755;
constexpr mode_t PortFileMode = S_IFREG | 0666;
// Control bit 5 turns the data pins into inputs; ppdev sets it through its own request only.
constexpr std::uint8_t ControlReverse = 0x20;
// How long Stop waits for the serving thread to notice before waking it again.
constexpr std::chrono::milliseconds WakeInterval{20};

TCableFiles& Files()
{
    return *static_cast<TCableFiles*>(fuse_get_context()->private_data);
}

std::string FileName(std::uint16_t Base)
{
    char Name[8];
    std::snprintf(Name, sizeof Name, "%x", Base);
    return Name;
}

int GetAttributes(const char* Path, struct stat* Info, fuse_file_info*)
{
    std::memset(Info, 0, sizeof *Info);
    if (std::strcmp(Path, "/") == 0) {
        Info->st_mode = FolderMode;
        Info->st_nlink = 2;
        return 0;
    }
    if (!Files().BaseOf(Path))
        return -ENOENT;
    Info->st_mode = PortFileMode;
    Info->st_nlink = 1;
    return 0;
}

int ReadFolder(const char* Path, void* Buffer, fuse_fill_dir_t Fill, off_t, fuse_file_info*,
               fuse_readdir_flags)
{
    if (std::strcmp(Path, "/") != 0)
        return -ENOTDIR;
    Fill(Buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    Fill(Buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const std::uint16_t Base : Files().Bases())
        Fill(Buffer, FileName(Base).c_str(), nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int OpenFile(const char* Path, fuse_file_info* Info)
{
    // Every request reaches the bus: nothing cached, nothing read ahead.
    Info->direct_io = 1;
    Info->nonseekable = 1;
    return Files().Open(Path, Info->fh);
}

int ReleaseFile(const char*, fuse_file_info* Info)
{
    Files().Release(Info->fh);
    return 0;
}

// Transfers through read and write belong to the port's ECP and EPP modes, not played here.
int ReadFile(const char*, char*, size_t, off_t, fuse_file_info*)
{
    return -EINVAL;
}

int WriteFile(const char*, const char*, size_t, off_t, fuse_file_info*)
{
    return -EINVAL;
}

int IoctlFile(const char*, unsigned int Command, void*, fuse_file_info* Info, unsigned int Flags,
              void* Data)
{
    if (Flags & FUSE_IOCTL_COMPAT)
        return -ENOSYS;
    return Files().Ioctl(Info->fh, Command, Data);
}

fuse_operations Operations()
{
    fuse_operations Ops{};
    Ops.getattr = GetAttributes;
    Ops.readdir = ReadFolder;
    Ops.open = OpenFile;
    Ops.release = ReleaseFile;
    Ops.read = ReadFile;
    Ops.write = WriteFile;
    Ops.ioctl = IoctlFile;
    return Ops;
}

// Wakes the serving thread from its wait for the kernel's next request.
void Wake(int) {}

} // namespace

TCableFiles::~TCableFiles()
{
    Stop();
}

std::optional<std::uint16_t> TCableFiles::BaseOf(const char* Path) const
{
    for (const std::uint16_t Base : Bases())
        if (Path[0] == '/' && FileName(Base) == Path + 1)
            return Base;
    return std::nullopt;
}

bool TCableFiles::Start(const std::string& Dir, std::string& Error)
{
    // Others may open the files too: the command may run QEMU as another user.
    const char* Arguments[] = {"padloom-cable", "-o",
                               "allow_other,fsname=padloom-cable,subtype=padloom-cable"};
    fuse_args Args = FUSE_ARGS_INIT(3, const_cast<char**>(Arguments));
    const fuse_operations Ops = Operations();
    Fuse_ = fuse_new(&Args, &Ops, sizeof Ops, this);
    fuse_opt_free_args(&Args);
    if (!Fuse_) {
        Error = "cannot set up the file system";
        return false;
    }
    if (fuse_mount(Fuse_, Dir.c_str()) != 0) {
        Error = "cannot mount the port files on " + Dir;
        fuse_destroy(Fuse_);
        Fuse_ = nullptr;
        return false;
    }
    struct sigaction Action = {};
    Action.sa_handler = Wake; // without SA_RESTART, so that the wait ends
    sigemptyset(&Action.sa_mask);
    sigaction(SIGUSR1, &Action, nullptr);
    std::promise<void> Served;
    Served_ = Served.get_future();
    Serving_ = std::thread([this, Served = std::move(Served)]() mutable {
        sigset_t Waking;
        sigemptyset(&Waking);
        sigaddset(&Waking, SIGUSR1);
        pthread_sigmask(SIG_UNBLOCK, &Waking, nullptr);
        fuse_loop(Fuse_);
        Served.set_value();
    });
    return true;
}

void TCableFiles::Stop()
{
    if (!Fuse_)
        return;
    fuse_exit(Fuse_);
    // The serving thread waits in the kernel for the next request; a signal ends the wait, and
    // is sent again should it come just before the thread starts waiting.
    do
        pthread_kill(Serving_.native_handle(), SIGUSR1);
    while (Served_.wait_for(WakeInterval) == std::future_status::timeout);
    Serving_.join();
    fuse_unmount(Fuse_);
    fuse_destroy(Fuse_);
    Fuse_ = nullptr;
}

int TCableFiles::Open(const char* Path, std::uint64_t& Handle)
{
    const auto Base = BaseOf(Path);
    if (!Base)
        return -ENOENT;
    Handle = NextHandle_++;
    Open_[Handle] = {*Base, false};
    return 0;
}

void TCableFiles::Release(std::uint64_t Handle)
{
    // Closing a port device gives up its claim.
    Open_.erase(Handle);
}

int TCableFiles::Ioctl(std::uint64_t Handle, unsigned Command, void* Data)
{
    const auto Found = Open_.find(Handle);
    if (Found == Open_.end())
        return -EBADF;
    TOpenFile& File = Found->second;
    switch (Command) {
    case PPCLAIM:
        for (const auto& [Other, OtherFile] : Open_)
            if (Other != Handle && OtherFile.Base == File.Base && OtherFile.Claimed)
                return -EBUSY;
        File.Claimed = true;
        return 0;
    case PPRELEASE:
        if (!File.Claimed)
            return -EINVAL;
        File.Claimed = false;
        return 0;
    default:
        return Register(File, Command, Data);
    }
}

int TCableFiles::Register(TOpenFile& File, unsigned Command, void* Data)
{
    const std::uint16_t Base = File.Base;
    const auto StatusPort = static_cast<std::uint16_t>(Base + PadHardware::StatusOffset);
    const auto ControlPort = static_cast<std::uint16_t>(Base + PadHardware::ControlOffset);
    auto* Byte = static_cast<std::uint8_t*>(Data);
    switch (Command) {
    case PPWDATA:
    case PPRDATA:
    case PPRSTATUS:
    case PPWCONTROL:
    case PPRCONTROL:
    case PPDATADIR:
        // A port device answers its registers only to the one who claimed it.
        if (!File.Claimed)
            return -EINVAL;
        break;
    default:
        return -ENOTTY;
    }
    switch (Command) {
    case PPWDATA:
        Run_.Write(Base, *Byte);
        return 0;
    case PPRDATA:
        *Byte = Run_.Read(Base);
        return 0;
    case PPRSTATUS:
        *Byte = Run_.Read(StatusPort);
        return 0;
    case PPRCONTROL:
        *Byte = Run_.Read(ControlPort);
        return 0;
    case PPWCONTROL: {
        // The control request leaves the data pins' direction as it is.
        const std::uint8_t Direction = Run_.Peek(ControlPort) & ControlReverse;
        Run_.Write(ControlPort, static_cast<std::uint8_t>((*Byte & ~ControlReverse) | Direction));
        return 0;
    }
    case PPDATADIR: {
        // Turning the data pins round is a write of the control register's direction bit.
        int Direction = 0;
        std::memcpy(&Direction, Data, sizeof Direction);
        const bool Reverse = Direction != 0;
        const std::uint8_t Control = Run_.Peek(ControlPort) & ~ControlReverse;
        Run_.Write(ControlPort,
                   static_cast<std::uint8_t>(Control | (Reverse ? ControlReverse : 0)));
        return 0;
    }
    }
    return -ENOTTY;
}
