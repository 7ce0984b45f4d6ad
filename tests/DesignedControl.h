#pragma once

#include "Label.h"

#include <QFontMetrics>
#include <QRect>
#include <QTest>
#include <QWidget>

// A control where a form's layout puts it, at 120 pixels per inch, relative to its parent.
// Labels that size themselves to their caption fix only their corner.
struct TDesignedControl {
    const char* Name;
    QRect Rect;
    bool SizesItself = false;
};

// Checks that Widget sits where Control says. A failure returns from here: the caller checks
// QTest::currentTestFailed() before going on.
inline void CompareToDesign(const QWidget* Widget, const TDesignedControl& Control)
{
    if (Control.SizesItself) {
        auto* Label = qobject_cast<const TLabel*>(Widget);
        QVERIFY2(Label, Control.Name);
        const QFontMetrics Metrics(Label->font());
        QCOMPARE(Widget->pos(), Control.Rect.topLeft());
        QCOMPARE(Widget->size(),
                 QSize(Metrics.horizontalAdvance(Label->Caption()), Metrics.height()));
    } else {
        QCOMPARE(Widget->geometry(), Control.Rect);
    }
}
