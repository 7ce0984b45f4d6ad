#pragma once

#include "RunReport.h"

#include <QString>

#include <cstdint>

// The live figures as the pad window shows them, one text per line.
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

TFigureTexts FormatFigures(const TRunFigures& Figures, std::uint16_t PadBase);
