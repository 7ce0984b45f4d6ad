/*
 * Turns the live figures into the window's lines of text, with fixed wording for each figure not
 * yet known.
 */
#include "LiveFigures.h"

#include "PadButtons.h"

namespace
{

QString Decimal(double Value)
{
    // Fixed-point with one decimal: 12.345 gives "12.3".
    return QString::number(Value, 'f', 1);
}

} // namespace

QString PortName(std::uint16_t Base)
{
    // Upper-case hexadecimal without a prefix: 0x3bc gives "3BC".
    return QString::number(Base, 16).toUpper();
}

TFigureTexts FormatFigures(const TRunFigures& Figures, std::uint16_t PadBase)
{
    TFigureTexts Texts;
    if (!Figures.PortBeingRead)
        Texts.Reading = "Program reads: no port yet";
    else if (*Figures.PortBeingRead == PadBase)
        Texts.Reading = "Program reads: " + PortName(*Figures.PortBeingRead);
    else
        Texts.Reading =
            "Program reads: " + PortName(*Figures.PortBeingRead) + ", not the pad's port";
    // A rate or median not yet known reads "none" or "none yet" instead of a number.
    Texts.Rate = "Reads per second: " +
                 (Figures.ReadsPerSecond ? Decimal(*Figures.ReadsPerSecond) : QString("none"));
    Texts.Interval = "Interval, median: " + (Figures.IntervalMedianMs
                                                 ? Decimal(*Figures.IntervalMedianMs) + " ms"
                                                 : QString("none yet"));
    Texts.Counts =
        QString("Well-formed: %1, malformed: %2").arg(Figures.WellFormed).arg(Figures.Malformed);
    Texts.LastRead =
        "Last read: " + (Figures.LastReadHeld
                             ? QString::fromStdString(DescribeButtons(*Figures.LastReadHeld))
                             : QString("none yet"));
    return Texts;
}
