#pragma once

#include <QList>
#include <QString>

class QWidget;

// How the component layer's controls read to assistive technology: what is in sight and in
// which order. Plain questions about the widgets, asked by the
// accessible interfaces above them.

// Whether no part of the control lies inside its window, its parents' clipping taken in.
bool OutOfSight(const QWidget* Control);

// The child controls of a widget in reading order, windows and hidden widgets left out.
QList<QWidget*> ChildrenInReadingOrder(const QWidget* Parent);

// A caption without its accelerator marks: "E&xit" reads "Exit", "&&" reads "&".
QString WithoutAccelerators(const QString& Caption);
