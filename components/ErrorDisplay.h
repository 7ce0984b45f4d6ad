#pragma once

#include <exception>
#include <stdexcept>
#include <utility>

// Where a control shows an error that escapes one of its handlers. The application object
// installs its error display here, so that the controls need not know the application.
using TErrorDisplay = void (*)(const std::exception& Error);

// From now on errors go to Display; nullptr: to no display, and they are dropped.
void SetErrorDisplay(TErrorDisplay Display);

// Shows Error on the display installed, if there is one.
void ShowError(const std::exception& Error);

// Runs an event handler of a control. An error escaping it abandons the rest of the handler and
// is shown; the program carries on.
template <class THandler> void RunShowingErrors(THandler&& Handler) noexcept
{
    try {
        std::forward<THandler>(Handler)();
    } catch (const std::exception& Error) {
        ShowError(Error);
    } catch (...) {
        ShowError(std::runtime_error("Unknown error"));
    }
}
