#pragma once

#include "CableFigures.h"
#include "JsonFile.h"
#include "RunReport.h"
#include "TraceStats.h"
#include "VirtualBus.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// One run of the cable: the virtual pad's bus the port files lead to, the program's part of it
// and its report, the access log. The serving thread reads and writes registers; the command
// thread presses buttons, marks the program's start and moves the pad.
class TCableRun
{
public:
    // How often the report is brought up to date while the command runs.
    static constexpr std::chrono::milliseconds ReportInterval{250};

    TCableRun(std::uint16_t PadBase, std::optional<std::uint16_t> Card, TClock::time_point Start);
    ~TCableRun();
    TCableRun(const TCableRun&) = delete;
    TCableRun& operator=(const TCableRun&) = delete;

    bool OpenJson(const std::string& Path, std::string& Error) { return Json_.Open(Path, Error); }
    bool OpenLog(const std::string& Path, std::string& Error);

    // One byte-wide access on the serving thread, as the port files receive them.
    std::uint8_t Read(std::uint16_t Port);
    void Write(std::uint16_t Port, std::uint8_t Value);
    // A register's content without any access on the bus.
    std::uint8_t Peek(std::uint16_t Port) const { return Bus_.Ports().Read(Port); }

    // "begin" and "move 278": false for any other line. Any thread.
    bool TakeCommand(std::string_view Line);
    TButtonSource& Buttons() { return Bus_.Buttons(); }
    const TParallelPorts& Ports() const { return Bus_.Ports(); }

    // The command has ended and the files are no longer served: the final report.
    bool Finish(const TRunEnd& End, std::string& Error);
    // "cable: 120 reads well-formed, ..." for stderr.
    std::string Summary() const;

private:
    void OnAccess(const TAccess& Access);
    std::string Json(const std::optional<TRunEnd>& End) const;

    TVirtualBus Bus_;
    TCableFigures Figures_;
    TTraceStats Stats_;
    TJsonFile Json_;
    std::FILE* Log_ = nullptr;
    const TClock::time_point Start_;
    TClock::time_point LastReport_{};
    bool WarnedOnce_ = false;
    std::atomic<bool> Begun_{false};
};
