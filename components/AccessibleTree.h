#pragma once

#include <QList>
#include <QString>

class QWidget;
class TLabel;

// How the component layer's controls read to assistive technology: what is in sight, in which
// order, and which label names which control. Plain questions about the widgets, asked by the
// accessible interfaces above them.

// Whether no part of the control lies inside its window, its parents' clipping taken in.
bool OutOfSight(const QWidget* Control);

// The child controls of a widget in reading order, windows and hidden widgets left out.
QList<QWidget*> ChildrenInReadingOrder(const QWidget* Parent);

// The label of a control: the sibling label whose FocusControl is the control's name.
TLabel* LabelOf(const QWidget* Control);

// The control a label names in its FocusControl, among its siblings.
QWidget* FocusControlOf(const TLabel* Label);

// A caption without its accelerator marks: "E&xit" reads "Exit", "&&" reads "&".
QString WithoutAccelerators(const QString& Caption);
