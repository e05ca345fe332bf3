// Replays every file of the folders (or files) named on the command line through the fuzz target. A crash or
// a sanitizer report fails the run; the printed line counts the inputs.
#include "FuzzTarget.h"

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
int replay (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return 0;
    LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    int inputs = 0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        if (target.isDirectory())
            for (const auto& file : target.findChildFiles (juce::File::findFiles, false))
                inputs += replay (file);
        else
            inputs += replay (target);
    }
    if (inputs == 0)
    {
        std::cerr << "no inputs replayed\n";
        return 1;
    }
    std::cout << inputs << " passed, 0 failed\n";
    return 0;
}
