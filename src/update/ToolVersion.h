#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// The version of this tool, compared with the newest one the firmware server names.
static constexpr const char* runningToolVersion = "1.0.1";

// True for a version text as the server must send it: 2 or 3 parts separated by ".", each of 1 to 9 decimal
// digits (so every part fits an int). Anything else, including white space, is not a version.
bool isValidToolVersion (const juce::String& text);

// -1 when a is the older version, 1 when it is the newer one, 0 when they are equal. Parts compare as
// numbers and a missing part counts as 0, so 1.1 equals 1.1.0 and 1.10 is newer than 1.9.
int compareVersions (const juce::String& a, const juce::String& b);

} // namespace PulzConfig
