// The main of every test program that builds components or opens windows: JUCE's GUI stays initialised for
// the whole run. Tests that open real windows or alert boxes run under Xvfb. Without a display JUCE's X11
// set-up would crash the program, so it says what it needs and fails instead.
#include "app/GraphicalDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>

namespace
{
const char* programName (const char* path)
{
    const char* slash = std::strrchr (path, '/');
    return slash != nullptr ? slash + 1 : path;
}
} // namespace

int main (int argc, char** argv)
{
    if (! PulzConfig::graphicalDisplayAvailable())
    {
        std::fprintf (stderr, "%s needs a graphical display: run it under xvfb-run\n", programName (argv[0]));
        return 1;
    }

    // Without an application instance JUCE's X11 set-up asks for an atom named after no application and
    // the X server refuses it.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
