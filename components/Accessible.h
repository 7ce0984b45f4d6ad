#pragma once

// What assistive technology (a screen reader, through Qt's accessibility bridge) is told about
// the component layer's controls. Nothing of it shows on the screen.
//
// A control is named by its accessibleName, else by its own caption, else by the label whose
// FocusControl names it (a layout property holding the control's object name): that label has
// the control as its buddy, from which Qt gives the name and the label relation. A control that
// lies wholly outside its window's visible area (the settings row below the pad while it is
// collapsed) is reported invisible and off-screen. Children are reported in reading order: row by
// row from the top, left to right in a row.

// Installs the interfaces for the component layer's controls. Once, after the application
// object exists and before any window is created.
void InstallAccessibleControls();
