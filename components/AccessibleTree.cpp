/*
 * Answers layout questions for the accessible interfaces: whether any part of a control survives
 * its parents' clipping, the order children read in, and a caption without accelerator marks. None
 * of it changes a widget.
 */
#include "AccessibleTree.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

bool OutOfSight(const QWidget* Control)
{
    QRect Area = Control->rect();
    // Area is moved into each parent's coordinates and cut to that parent's rect. Once it is
    // empty, no higher parent can widen it again.
    for (const QWidget* Widget = Control; !Widget->isWindow(); Widget = Widget->parentWidget()) {
        Area.translate(Widget->pos());
        Area &= Widget->parentWidget()->rect();
        if (Area.isEmpty())
            return true;
    }
    return false;
}

QList<QWidget*> ChildrenInReadingOrder(const QWidget* Parent)
{
    QList<QWidget*> Children;
    for (QObject* Object : Parent->children()) {
        auto* Widget = qobject_cast<QWidget*>(Object);
        if (Widget && !Widget->isWindow() && !Widget->isHidden() && !qobject_cast<QMenu*>(Widget))
            Children << Widget;
    }
    const auto ByTopThenLeft = [](const QWidget* A, const QWidget* B) {
        return std::pair(A->y(), A->x()) < std::pair(B->y(), B->x());
    };
    std::stable_sort(Children.begin(), Children.end(), ByTopThenLeft);
    // A row is every control whose top lies above the middle of the row's first control; rows
    // read left to right.
    for (auto RowStart = Children.begin(); RowStart != Children.end();) {
        // With a first control at y=10 and height 20, the middle is 19. A control at y=18 joins
        // the row, and one at y=25 starts the next.
        const int Middle = (*RowStart)->geometry().center().y();
        auto RowEnd = std::find_if(RowStart, Children.end(),
                                   [Middle](const QWidget* W) { return W->y() > Middle; });
        std::stable_sort(RowStart, RowEnd,
                         [](const QWidget* A, const QWidget* B) { return A->x() < B->x(); });
        RowStart = RowEnd;
    }
    return Children;
}

QString WithoutAccelerators(const QString& Caption)
{
    QString Plain;
    Plain.reserve(Caption.size());
    for (qsizetype Index = 0; Index < Caption.size(); ++Index) {
        // An ampersand is skipped and the next character kept, so "&&" gives one "&". A trailing
        // ampersand is kept.
        if (Caption[Index] == QLatin1Char('&') && Index + 1 < Caption.size())
            ++Index;
        Plain += Caption[Index];
    }
    return Plain;
}
