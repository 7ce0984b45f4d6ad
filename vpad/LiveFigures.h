#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The live figures of the pad window: what the program's reads of the pad look like just now.
struct TLiveFigures {
    std::optional<double> ReadsPerSecond;   // over the last few seconds
    std::optional<double> IntervalMedianMs; // between the starts of the last few seconds' reads
    long long WellFormed = 0;               // since the start
    long long Malformed = 0;
    std::optional<std::uint16_t> LastReadHeld; // buttons the last well-formed read saw pressed
    std::optional<std::uint16_t> ReadingBase;  // data register of the port read last
};

// The figures as the window shows them, one text per line.
struct TFigureTexts {
    QString Reading; // which port the program reads, and whether the pad is there
    QString Rate;
    QString Interval;
    QString Counts;
    QString LastRead;
    bool operator==(const TFigureTexts&) const = default;
};

// A port as the port list names it: "378", "278", "3BC".
QString PortName(std::uint16_t Base);

TFigureTexts FormatFigures(const TLiveFigures& Figures, std::uint16_t PadBase);
