#include "app/ApplicationMain.h"

#include "app/GraphicalDisplay.h"
#include "app/PulzConfigApplication.h"
#include "firmware/WebExchange.h"

#include <cstdio>
#include <cstdlib>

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
    const auto status = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    // A web request that the window left behind while the network did not answer may still be inside curl
    // or the system's resolver, or be just ending there. The libraries' clean-up at exit (static destructors,
    // OpenSSL's own handlers) must not run under them: everything the tool keeps was saved when the window
    // closed, so the process ends without it.
    if (WebExchange::mayStillRun())
    {
        std::fflush (nullptr);
        std::quick_exit (status);
    }
    return status;
}

} // namespace PulzConfig
