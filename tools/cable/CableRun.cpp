/*
 * Carries one run of the cable. Byte accesses from the port files go to the virtual bus, timed.
 * The bus hands each access to OnAccess, which sends it to the figures (counted before "begin",
 * judged after), to the access log, and, at most once per ReportInterval, to the JSON report.
 * TakeCommand runs on the command thread, so Begun_ is atomic for the serving thread to see.
 * Finish closes the bus and the checker before the final report is written.
 */
#include "CableRun.h"

#include "ParallelPorts.h"

#include <cerrno>
#include <cstring>

namespace
{

constexpr std::string_view BeginLine = "begin";
constexpr std::string_view MoveWord = "move";

std::string_view Trimmed(std::string_view Text)
{
    const auto First = Text.find_first_not_of(" \t\r");
    if (First == std::string_view::npos)
        return {};
    const auto Last = Text.find_last_not_of(" \t\r");
    return Text.substr(First, Last - First + 1);
}

} // namespace

TCableRun::TCableRun(std::uint16_t PadBase, std::optional<std::uint16_t> Card,
                     TClock::time_point Start)
    : Bus_(PadBase, Card), Figures_(Bus_.Ports().Played()), Start_(Start)
{
    // Accesses the bus reports reach the figures, log and report only through this observer.
    Bus_.ObserveAccesses([this](const TAccess& Access) { OnAccess(Access); });
}

TCableRun::~TCableRun()
{
    if (Log_)
        std::fclose(Log_);
}

bool TCableRun::OpenLog(const std::string& Path, std::string& Error)
{
    // Appends rather than truncates; "e" makes the stream close-on-exec, so the command does not
    // inherit it.
    Log_ = std::fopen(Path.c_str(), "ae");
    if (!Log_) {
        Error = Path + ": " + std::strerror(errno);
        return false;
    }
    // A line per access, whole, for a reader following the file while the run goes on.
    std::setvbuf(Log_, nullptr, _IOLBF, 0);
    return true;
}

std::uint8_t TCableRun::Read(std::uint16_t Port)
{
    const TClock::time_point Now = TClock::now();
    const auto Value = static_cast<std::uint8_t>(Bus_.In(Port, 1, Now));
    // Time spent inside the bus call, measured from the same instant that stamps the access.
    Stats_.StopMicroseconds +=
        std::chrono::duration<double, std::micro>(TClock::now() - Now).count();
    return Value;
}

void TCableRun::Write(std::uint16_t Port, std::uint8_t Value)
{
    const TClock::time_point Now = TClock::now();
    Bus_.Out(Port, Value, 1, Now);
    Stats_.StopMicroseconds +=
        std::chrono::duration<double, std::micro>(TClock::now() - Now).count();
}

void TCableRun::OnAccess(const TAccess& Access)
{
    ++Stats_.Emulated;
    // Acquire pairs with the release in TakeCommand.
    if (Begun_.load(std::memory_order_acquire))
        Figures_.Record(Access);
    else
        Figures_.CountBefore(Access);
    if (Log_) {
        const auto Micros =
            std::chrono::duration_cast<std::chrono::microseconds>(Access.When - Start_).count();
        // For example, a write of 0x0a to 378, 1.5 ms after Start_, logs "1500 378 W 0a".
        std::fprintf(Log_, "%lld %x %c %02x\n", static_cast<long long>(Micros), Access.Port,
                     Access.Write ? 'W' : 'R', static_cast<unsigned>(Access.Value));
    }
    // Interim reports need ReportInterval since the last one and a JSON file that follows the run.
    // LastReport_ starts at the clock's epoch, so the first such access reports.
    if (Access.When - LastReport_ < ReportInterval || !Json_.IsOpen() || !Json_.FollowsTheRun())
        return;
    LastReport_ = Access.When;
    std::string Error;
    // A failing interim write is warned about once; the run goes on.
    if (!Json_.Write(Json(std::nullopt), Error) && !WarnedOnce_) {
        WarnedOnce_ = true;
        std::fprintf(stderr, "padloom-cable: --json: %s\n", Error.c_str());
    }
}

bool TCableRun::TakeCommand(std::string_view Line)
{
    Line = Trimmed(Line);
    // Compared after trimming spaces, tabs and carriage returns.
    if (Line == BeginLine) {
        Begun_.store(true, std::memory_order_release);
        std::fprintf(stderr, "padloom-cable: begin: the accesses from here on are the program's\n");
        return true;
    }
    if (!Line.starts_with(MoveWord))
        return false;
    const std::string_view Rest = Line.substr(MoveWord.size());
    // "move" must be followed by a blank, so a bare "move" or "mover 278" is refused. "move 278"
    // leaves "278" for ParsePort.
    if (Rest.empty() || (Rest.front() != ' ' && Rest.front() != '\t'))
        return false;
    const auto Base = ParsePort(Trimmed(Rest));
    // Only a base the bus's ports serve can take the pad.
    if (!Base || !Bus_.Ports().IsBase(*Base))
        return false;
    Bus_.Ports().SetPadBase(*Base);
    std::fprintf(stderr, "padloom-cable: move: the pad is now on %s\n", Hex(*Base, 3).c_str());
    return true;
}

std::string TCableRun::Json(const std::optional<TRunEnd>& End) const
{
    const TRunFacts Facts{Bus_.Ports().PadBase(), false};
    return ReportJson(Figures_.Checker().Report(), Stats_, Facts, End, Figures_.Members());
}

bool TCableRun::Finish(const TRunEnd& End, std::string& Error)
{
    // The bus and the checker are closed before the report, so a read cut short is counted in it.
    Bus_.Finish();
    Figures_.Finish();
    // With no JSON file, finishing always succeeds.
    return !Json_.IsOpen() || Json_.Write(Json(End), Error);
}

std::string TCableRun::Summary() const
{
    return SummaryLine(Figures_.Checker().Report(), "cable") +
           "; before the program: " + std::to_string(Figures_.Before()) + " accesses";
}
