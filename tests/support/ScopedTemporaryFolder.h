#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace PulzConfig::TestSupport
{

// A new folder "kestrin-<tag>-<uuid>" under the system's temporary folder, made by the constructor and
// deleted with all it holds by the destructor, so that a test leaves nothing behind even when an ASSERT ends
// it early. Declare it before any ScopedEnvironment that points into it, so that it outlives them.
class ScopedTemporaryFolder
{
public:
    explicit ScopedTemporaryFolder (const juce::String& tag)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("kestrin-" + tag + "-" + juce::Uuid().toDashedString()))
    {
        if (const auto made = folder.createDirectory(); made.failed())
            ADD_FAILURE() << "cannot make " << folder.getFullPathName() << ": " << made.getErrorMessage();
    }

    ~ScopedTemporaryFolder() { folder.deleteRecursively(); }

    ScopedTemporaryFolder (const ScopedTemporaryFolder&) = delete;
    ScopedTemporaryFolder& operator= (const ScopedTemporaryFolder&) = delete;

    const juce::File& get() const { return folder; }

private:
    const juce::File folder;
};

} // namespace PulzConfig::TestSupport
