#pragma once

namespace PulzConfig
{

// The one line the program prints, before it ends with status 1, when it has no display to show its window
// on.
static constexpr const char* noDisplayMessage =
    "Kestrin Config Tool needs a graphical display (DISPLAY is not set or cannot be opened).";

// True when the window system can be reached. On X11 a display is opened and closed again: without one,
// JUCE's window code would crash the program instead of failing.
bool graphicalDisplayAvailable();

} // namespace PulzConfig
