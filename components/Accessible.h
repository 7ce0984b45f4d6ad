#pragma once

#include <QList>
#include <QString>

class QWidget;
class TLabel;

// What assistive technology (a screen reader, through Qt's accessibility bridge) is told about
// the component layer's controls. Nothing of it shows on the screen.
//
// A control is named by its accessibleName, else by its own caption, else by the label whose
// FocusControl names it (a layout property holding the control's object name), which is also
// reported as the control's label. A control that lies wholly outside its window's visible area
// (the settings row below the pad while it is collapsed) is reported invisible and off-screen.
// Children are reported in reading order: row by row from the top, left to right in a row.

// Installs the interfaces for the component layer's controls. Once, after the application
// object exists and before any window is created.
void InstallAccessibleControls();

// Tells assistive technology that a tile's pressed state has just changed. The caller checks
// QAccessible::isActive() first, so that a program nobody listens to pays nothing.
void NotifyPressedChanged(QWidget* Tile);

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
