#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// Keeps the program to one copy per user session: a lock on a file in the user's runtime folder, held for
// as long as the object lives and freed by the system when the program ends in any way. JUCE's own lock is
// one file for the whole machine, shared by every user.
class InstanceLock
{
public:
    static constexpr const char* fileName = "kestrin-config-tool.lock";

    explicit InstanceLock (const juce::File& lockFile = defaultFile());
    ~InstanceLock();

    InstanceLock (const InstanceLock&) = delete;
    InstanceLock& operator= (const InstanceLock&) = delete;

    // Another copy holds the lock. A lock file that cannot be made or opened, or that is a link or another
    // user's file, blocks nobody.
    bool isHeldElsewhere() const { return heldElsewhere; }

    // In $XDG_RUNTIME_DIR, else in the user's cache folder.
    static juce::File defaultFile();

private:
    int handle = -1;
    bool heldElsewhere = false;
};

} // namespace PulzConfig
