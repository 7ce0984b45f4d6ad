/*
 * Name lookups built only on each window system's own TopLevels(), and the rectangle text used in
 * failing checks' messages.
 */
#include "WindowSystem.h"

std::vector<TWindowSystem::TTopLevel> TWindowSystem::TopLevelsNamed(const QString& Name) const
{
    std::vector<TTopLevel> Named;
    for (const TTopLevel& Window : TopLevels())
        if (Window.Name == Name)
            Named.push_back(Window);
    return Named;
}

TWindowSystem::TTopLevel TWindowSystem::LargestNamed(const QString& Name) const
{
    // Found starts with Id 0 and an empty Rect of area 0, so only a positive area replaces it; the
    // strict comparison keeps the first listed window on a tie.
    TTopLevel Found;
    for (const TTopLevel& Window : TopLevelsNamed(Name))
        if (Window.Rect.width() * Window.Rect.height() > Found.Rect.width() * Found.Rect.height())
            Found = Window;
    return Found;
}

QString DescribeRect(const QRect& Rect)
{
    return QString("%1x%2 at %3,%4")
        .arg(Rect.width())
        .arg(Rect.height())
        .arg(Rect.x())
        .arg(Rect.y());
}
