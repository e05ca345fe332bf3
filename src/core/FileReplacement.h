#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// Replacing a file keeps the old one whole until the new one is completely in place, also where the file
// system refuses to rename over an existing file (some network mounts). JUCE's own replacement deletes the
// old file there and copies the new one, and reports success before the copy's last write is checked.

// Renames the finished file over target. When that is refused and target is a file, target is first moved
// aside under a hidden name in its folder, the finished file renamed into its place and the old one removed;
// when the second rename fails, the old one is moved back. True only when the finished file is at target.
// The finished file is left where it was on failure.
bool moveIntoPlace (const juce::File& finished, const juce::File& target);

// Writes the bytes to a hidden temporary file beside target and moves it into place. False, with target as
// it was and no temporary file left, when anything failed.
bool replaceFileContent (const juce::File& target, const void* data, size_t size);

} // namespace PulzConfig
