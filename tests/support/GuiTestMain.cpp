// The main of every test program that builds components or opens windows: JUCE's GUI stays initialised for
// the whole run. Tests that open real windows or alert boxes run under Xvfb.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    // Without an application instance JUCE's X11 set-up asks for an atom named after no application and
    // the X server refuses it.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
