#pragma once

#include <QRect>

// A control where a form's layout puts it, at 120 pixels per inch, relative to its parent (none:
// the form's client area). Labels that size themselves to their caption fix only their corner.
struct TDesignedControl {
    const char* Name;
    const char* Parent;
    QRect Rect;
    bool SizesItself = false;
};
