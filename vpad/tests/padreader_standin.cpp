// Stands in for the program under the virtual pad: it takes port access and reads the pad with
// the program's own libraries, so the tracer meets exactly the program's instructions.
//
//   --reads N          reads to make (default 10)
//   --interval-ms MS   pause between reads (default 0)
//   --switch-after K   move to the port 0x278 after K reads
//   --until-held NAME  keep reading (at most --reads times) until NAME reads pressed
//   --thread | --fork  read in a new thread or a child process instead of the main thread
//   --stray            afterwards, read port 0x80, which the program has no right to
//   --usr1             afterwards, raise SIGUSR1 and handle it
//   --exit CODE        exit status (default 0)
// Prints the last read's pressed buttons ("read: A Start" or "read: none").

#include "Pad.h"
#include "Port_IO.h"
#include "PortAccess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

constexpr const char* Names[PadButtonCount] = {"B",    "Y",     "Select", "Start", "Up", "Down",
                                               "Left", "Right", "A",      "X",     "L",  "R"};
constexpr TPortRange Ranges[] = {{0x378, 2}, {0x278, 2}, {0x3BC, 2}};
constexpr std::uint16_t StrayPort = 0x80;

struct TOptions {
    int Reads = 10;
    int IntervalMs = 0;
    int SwitchAfter = -1;
    int UntilHeld = -1;
    bool Thread = false;
    bool Fork = false;
    bool Stray = false;
    bool Usr1 = false;
    int Exit = 0;
};

volatile sig_atomic_t Usr1Seen = 0;

void OnUsr1(int)
{
    Usr1Seen = 1;
}

void ReadAll(const TOptions& Options)
{
    TPadState State;
    try {
        for (int Read = 0; Read < Options.Reads; ++Read) {
            if (Read == Options.SwitchAfter)
                PortBase = PortChoices[1];
            State = ReadPadState();
            if (Options.UntilHeld >= 0 && State.Flags[Options.UntilHeld])
                break;
            if (Options.IntervalMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(Options.IntervalMs));
        }
    } catch (const EPrivilegedInstruction& Error) {
        std::printf("error: %s\n", Error.what());
        return;
    }
    std::string Pressed;
    for (int Index = 0; Index < PadButtonCount; ++Index)
        if (State.Flags[Index])
            Pressed += (Pressed.empty() ? "" : " ") + std::string(Names[Index]);
    std::printf("read: %s\n", Pressed.empty() ? "none" : Pressed.c_str());
}

} // namespace

int main(int argc, char* argv[])
{
    TOptions Options;
    for (int Index = 1; Index < argc; ++Index) {
        const std::string Argument = argv[Index];
        const char* Next = Index + 1 < argc ? argv[Index + 1] : "0";
        if (Argument == "--reads")
            Options.Reads = std::atoi(Next), ++Index;
        else if (Argument == "--interval-ms")
            Options.IntervalMs = std::atoi(Next), ++Index;
        else if (Argument == "--switch-after")
            Options.SwitchAfter = std::atoi(Next), ++Index;
        else if (Argument == "--exit")
            Options.Exit = std::atoi(Next), ++Index;
        else if (Argument == "--until-held") {
            for (int Button = 0; Button < PadButtonCount; ++Button)
                if (std::strcmp(Next, Names[Button]) == 0)
                    Options.UntilHeld = Button;
            ++Index;
        } else if (Argument == "--thread")
            Options.Thread = true;
        else if (Argument == "--fork")
            Options.Fork = true;
        else if (Argument == "--stray")
            Options.Stray = true;
        else if (Argument == "--usr1")
            Options.Usr1 = true;
    }

    if (!AcquirePortAccess(Ranges))
        std::printf("port access refused\n");
    std::fflush(stdout);

    if (Options.Thread) {
        std::thread Reader([&] { ReadAll(Options); });
        Reader.join();
    } else if (Options.Fork) {
        const pid_t Child = fork();
        if (Child == 0) {
            ReadAll(Options);
            std::fflush(stdout);
            _exit(0);
        }
        int Status = 0;
        waitpid(Child, &Status, 0);
    } else {
        ReadAll(Options);
    }
    std::fflush(stdout);

    if (Options.Usr1) {
        std::signal(SIGUSR1, OnUsr1);
        raise(SIGUSR1);
        std::printf("usr1: %s\n", Usr1Seen ? "handled" : "lost");
    }
    if (Options.Stray) {
        std::fflush(stdout);
        std::uint8_t Value;
        asm volatile("inb %w1, %b0" : "=a"(Value) : "Nd"(StrayPort));
        std::printf("stray read gave %u\n", Value);
    }
    std::fflush(stdout);
    return Options.Exit;
}
