#include "app/GraphicalDisplay.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
// After JUCE: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xlib.h>
#endif

namespace PulzConfig
{

bool graphicalDisplayAvailable()
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay (display);
#endif
    return true;
}

} // namespace PulzConfig
