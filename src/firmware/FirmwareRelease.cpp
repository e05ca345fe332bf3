/*
 * Splits a "<version><separator><hash>" text and checks both parts, and computes the SHA-256 text
 * that an image is compared against.
 */
#include "firmware/FirmwareRelease.h"

#include <juce_cryptography/juce_cryptography.h>

namespace PulzConfig
{

namespace
{
bool isHashText (const juce::String& hash)
{
    // Only lower-case hexadecimal digits pass, which is why the hash part is lower-cased first.
    return hash.length() == FirmwareRelease::hashDigits && hash.containsOnly ("0123456789abcdef");
}
} // namespace

bool parseVersionAndHash (FirmwareRelease& release, const juce::String& text, juce::juce_wchar separator)
{
    const auto at = text.lastIndexOfChar (separator);
    // With no separator the whole text serves as both the version and the hash part.
    const auto versionPart = at < 0 ? text : text.substring (0, at);
    const auto hashPart = (at < 0 ? text : text.substring (at + 1)).trim().toLowerCase();

    FirmwareVersion version;
    if (!isHashText (hashPart) || !version.setFromText (versionPart))
        return false;

    release.version = version;
    release.sha256 = hashPart;
    return true;
}

juce::String sha256Text (const juce::MemoryBlock& bytes)
{
    return juce::SHA256 (bytes).toHexString();
}

} // namespace PulzConfig
