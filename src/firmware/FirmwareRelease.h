#pragma once

#include "core/FirmwareVersion.h"

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// One official release: its version and the SHA-256 of its image as 64 lower-case hexadecimal digits.
struct FirmwareRelease
{
    static constexpr int hashDigits = 64;

    FirmwareVersion version;
    juce::String sha256;
};

// Reads "<version><separator><hash>", split at the last separator. The hash is trimmed and lower-cased and
// must be 64 hexadecimal digits; the version must be a firmware version text. Leaves release untouched and
// returns false when either does not hold.
bool parseVersionAndHash (FirmwareRelease& release, const juce::String& text, juce::juce_wchar separator);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
juce::String sha256Text (const juce::MemoryBlock& bytes);

} // namespace PulzConfig
