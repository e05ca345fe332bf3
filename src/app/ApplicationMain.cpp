#include "app/ApplicationMain.h"

#include "app/GraphicalDisplay.h"
#include "app/PulzConfigApplication.h"

#include <cstdio>

namespace PulzConfig
{

int runApplication (int argc, char* argv[])
{
    if (!graphicalDisplayAvailable())
    {
        std::fprintf (stderr, "%s\n", noDisplayMessage);
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new PulzConfigApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

} // namespace PulzConfig
