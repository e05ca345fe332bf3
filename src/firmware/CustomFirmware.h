#pragma once

#include "core/FirmwareVersion.h"

#include <juce_core/juce_core.h>

namespace Kestrin
{

// One file of the download server's custom firmware folder, read from its name
// "<device word>-<version>-<sha256>.fw". The device type is always 1, 16 or 0, and the version's text and
// flags always follow its code: every constructor and assignment restores both rules.
class CustomFirmware
{
public:
    // The only characters a custom firmware file name may hold: no path separators, blanks, escapes or
    // queries, so a name can never leave the folder it was listed in.
    static constexpr const char* allowedNameCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
    static constexpr const char* extension = ".fw";

    // 1 and 16 stay, any other type is 0.
    static int normalisedDeviceType (int type);

    CustomFirmware() = default;
    CustomFirmware (int type, const PulzConfig::FirmwareVersion& firmwareVersion, juce::String name,
                    juce::String hash);
    CustomFirmware (const CustomFirmware& other);
    CustomFirmware (CustomFirmware&& other);
    CustomFirmware& operator= (const CustomFirmware& other);
    // Swaps the two strings with other's.
    CustomFirmware& operator= (CustomFirmware&& other);

    int deviceType = 0;
    PulzConfig::FirmwareVersion version;
    juce::String fileName; // exactly as the listing links it, letter case included
    juce::String sha256;   // 64 lower-case hexadecimal digits
};

} // namespace Kestrin

namespace PulzConfig
{

// Reads a custom firmware file name for a connected model (type 1 or 16; any other type accepts nothing).
// The device word and ".fw" must match exactly; the hash may be written in either case and is kept in
// lower case. Leaves out untouched and returns false when the name does not follow the rule.
bool parseCustomFirmwareName (const juce::String& name, int deviceType, Kestrin::CustomFirmware& out);

// The list order: newer versions first, equal versions by file name in character-code order.
bool sortCustomFirmware (const Kestrin::CustomFirmware& a, const Kestrin::CustomFirmware& b);

} // namespace PulzConfig
