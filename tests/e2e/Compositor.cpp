/*
 * Answers the window-system queries for compositors that describe their own windows, all from the
 * one list Reported() returns, bottom of the stack first. Each query asks for that list afresh, so
 * answers follow the compositor's state at the moment of the call. Per-window queries go through
 * Find and answer an empty rectangle or size, or 0, for a window not listed. Keys and pointer
 * moves go to the X server named by Name_ through xdotool.
 */
#include "Compositor.h"

#include "HelperPrograms.h"

// The first entry with this id wins; any later duplicate is ignored.
std::optional<TReportingCompositor::TReported> TReportingCompositor::Find(TWindow Window) const
{
    for (const TReported& Seen : Reported())
        if (Seen.Window.Id == Window)
            return Seen;
    return std::nullopt;
}

std::vector<TWindowSystem::TTopLevel> TReportingCompositor::TopLevels() const
{
    std::vector<TTopLevel> Found;
    for (const TReported& Seen : Reported())
        if (!Seen.Popup)
            Found.push_back(Seen.Window);
    return Found;
}

std::vector<QRect> TReportingCompositor::Popups() const
{
    std::vector<QRect> Found;
    for (const TReported& Seen : Reported())
        if (Seen.Popup)
            Found.push_back(Seen.Window.Frame);
    return Found;
}

// Popups included, in the reported order, unlike TopLevels.
std::vector<TWindowSystem::TWindow> TReportingCompositor::Stacking() const
{
    std::vector<TWindow> Found;
    for (const TReported& Seen : Reported())
        Found.push_back(Seen.Window.Id);
    return Found;
}

QRect TReportingCompositor::Geometry(TWindow Window) const
{
    const auto Seen = Find(Window);
    return Seen ? Seen->Window.Rect : QRect();
}

QRect TReportingCompositor::Frame(TWindow Window) const
{
    const auto Seen = Find(Window);
    return Seen ? Seen->Window.Frame : QRect();
}

TWindowSystem::TWindow TReportingCompositor::TransientFor(TWindow Window) const
{
    const auto Seen = Find(Window);
    return Seen ? Seen->Parent : 0;
}

QSize TReportingCompositor::MinimumSize(TWindow Window) const
{
    const auto Seen = Find(Window);
    return Seen ? Seen->Minimum : QSize();
}

QSize TReportingCompositor::MaximumSize(TWindow Window) const
{
    const auto Seen = Find(Window);
    return Seen ? Seen->Maximum : QSize();
}

// The first focused entry wins; 0 when none has the keyboard.
TWindowSystem::TWindow TReportingCompositor::Focused() const
{
    for (const TReported& Seen : Reported())
        if (Seen.Focused)
            return Seen.Window.Id;
    return 0;
}

bool TReportingCompositor::Keys(const QStringList& Keys) const
{
    // A 40 ms pause between keys.
    return RunTool(Name_, "xdotool", QStringList{"key", "--delay", "40"} + Keys);
}

bool TReportingCompositor::PointAt(QPoint At) const
{
    return RunTool(Name_, "xdotool",
                   {"mousemove", QString::number(At.x()), QString::number(At.y())});
}

bool TReportingCompositor::Click(QPoint At) const
{
    // The button is never pressed when the pointer could not be moved there.
    return PointAt(At) && RunTool(Name_, "xdotool", {"click", "1"});
}

// "10 20 300 200" gives QRect(10, 20, 300, 200); "10 20 300", or two spaces anywhere, gives a part
// count other than 4 and an empty rectangle. A part that is not a number reads as 0.
QRect RectFrom(const QString& Field)
{
    const QStringList Parts = Field.split(' ');
    if (Parts.size() != 4)
        return {};
    return {Parts[0].toInt(), Parts[1].toInt(), Parts[2].toInt(), Parts[3].toInt()};
}
