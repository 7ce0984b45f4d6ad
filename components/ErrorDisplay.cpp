/*
 * Holds the one installed error display; ShowError passes errors to it, or drops them when none is
 * set.
 */
#include "ErrorDisplay.h"

namespace
{
TErrorDisplay Display_ = nullptr;
} // namespace

void SetErrorDisplay(TErrorDisplay Display)
{
    Display_ = Display;
}

void ShowError(const std::exception& Error)
{
    if (Display_)
        Display_(Error);
}
