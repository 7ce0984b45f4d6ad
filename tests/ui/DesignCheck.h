#pragma once

#include "DesignedControl.h"
#include "Label.h"

#include <QFontMetrics>
#include <QTest>
#include <QWidget>

// One data row per designed control, named after it, so that a failure names the control.
template <class TControls> void AddDesignedControlRows(const TControls& Controls)
{
    QTest::addColumn<int>("index");
    for (int Index = 0; Index < static_cast<int>(std::size(Controls)); ++Index)
        QTest::newRow(Controls[Index].Name) << Index;
}

// Checks that Widget sits in its designed parent where Control says.
inline void CompareToDesign(const QWidget* Widget, const TDesignedControl& Control)
{
    QVERIFY(Widget);
    QCOMPARE(Widget->parentWidget()->objectName(),
             QString(Control.Parent ? Control.Parent : "Client"));
    if (Control.SizesItself) {
        auto* Label = qobject_cast<const TLabel*>(Widget);
        QVERIFY(Label);
        const QFontMetrics Metrics(Label->font());
        QCOMPARE(Widget->pos(), Control.Rect.topLeft());
        QCOMPARE(Widget->size(),
                 QSize(Metrics.horizontalAdvance(Label->Caption()), Metrics.height()));
    } else {
        QCOMPARE(Widget->geometry(), Control.Rect);
    }
}
