// Backup files and preset lists as the import reads them, for both models: the bytes become text the way a
// file's contents do when it is loaded as a string (a byte order mark honoured, text that is not UTF-8 read
// as Windows-1252), so the parser sees what it sees in the tool.
#include "FuzzTarget.h"

#include "backup/SettingsBackup.h"
#include "core/SettingsImage.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
void parseForEveryKind (const juce::String& text)
{
    for (const std::uint16_t type : {1, 16})
        for (const bool presetsOnly : {false, true})
        {
            auto image = PulzConfig::factoryDefaults (type);
            PulzConfig::BackupSounds sounds;
            PulzConfig::DelayRequest delay;
            PulzConfig::parseSettingsBackup (text, type, presetsOnly, image, &sounds, &delay);
        }
}

// The input's first two lines with the digest a backup writer puts under them. A fuzzer cannot guess a
// SHA-256, so without this nearly every input would stop at the checksum and the header and payload
// checks behind it would never be reached.
juce::String resigned (const juce::String& text)
{
    const auto lines = juce::StringArray::fromLines (text.trimEnd());
    if (lines.size() < 2)
        return {};
    const auto signedLines = lines[0] + "\n" + lines[1] + "\n";
    return signedLines + juce::SHA256 (signedLines.toUTF8()).toHexString() + "\n";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int)size);
    parseForEveryKind (text);
    if (const auto withDigest = resigned (text); withDigest.isNotEmpty() && withDigest != text)
        parseForEveryKind (withDigest);
    return 0;
}
