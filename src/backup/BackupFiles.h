#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// Writes text through a hidden temporary file next to target, turning every lone line feed into CR LF. A
// symbolic link is followed: the file it points to is replaced and the link stays. A file that is replaced
// keeps its permission bits, and the text is never readable by more users than it would be there. The old
// file stays whole until the new one is completely in its place (moveIntoPlace). Returns false, with target
// untouched and no temporary file left, when anything failed.
bool writeTextWithCrLf (const juce::String& text, const juce::File& target);

// The text of a file of at most maxBytes bytes. Empty when the file is larger, cannot be read, or is not a
// regular file: a folder, a FIFO or a device is refused without waiting for it, and no more than maxBytes + 1
// bytes are ever read.
juce::String readBackupFileText (const juce::File& file, juce::int64 maxBytes);

} // namespace PulzConfig
