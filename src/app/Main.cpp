// JUCE's application entry point, preceded by a look for a display: without one, JUCE's GUI set-up would
// crash the program before the application could say anything.
#include "app/GraphicalDisplay.h"
#include "app/PulzConfigApplication.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    if (!PulzConfig::graphicalDisplayAvailable())
    {
        std::fprintf (stderr, "%s\n", PulzConfig::noDisplayMessage);
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new PulzConfig::PulzConfigApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
