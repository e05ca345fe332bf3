/*
 * Converts between 16-bit firmware codes and text such as "6.5-beta", and orders versions. A code
 * holds the minor number in bits 0–6, the major in bits 7–13, and a suffix in bits 14–15: 0 for a
 * release, 1 for beta, 2 for alpha. FirmwareVersion accepts only codes or text that survive a
 * round trip through formatFirmwareCode and parseFirmwareText, so it holds either a matching code
 * and text or its invalid default.
 */
#include "core/FirmwareVersion.h"

namespace PulzConfig
{

const char* const minimumFirmwareText = "6.5-alpha";

namespace
{
constexpr int maxVersionNumber = 127;
constexpr std::uint16_t betaSuffix = 1;
constexpr std::uint16_t alphaSuffix = 2;

int minorOf (std::uint16_t code) { return code & 0x7F; }
int majorOf (std::uint16_t code) { return (code >> 7) & 0x7F; }
// A suffix of 3 formats with no text, so it parses back with suffix 0 and setFromCode rejects it.
int suffixOf (std::uint16_t code) { return code >> 14; }

// Reads a leading decimal integer the way the C library does: blanks and a sign allowed,
// stopping at the first non-digit.
long long leadingInteger (const juce::String& text)
{
    auto t = text.trimStart();
    bool negative = false;
    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
    {
        negative = t.startsWithChar ('-');
        t = t.substring (1);
    }

    long long value = 0;
    for (auto c : t)
    {
        // Digits stop being read once the value passes 0xFFFFFFFF, which keeps long long from
        // overflowing. Such values are far above 127 anyway.
        if (! juce::CharacterFunctions::isDigit (c) || value > 0xFFFFFFFFLL)
            break;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// A negative number, taken unsigned, is far above the limit.
bool fitsVersionNumber (long long number) { return number >= 0 && number <= maxVersionNumber; }
} // namespace

FirmwareVersion::FirmwareVersion (std::uint16_t newCode) { setFromCode (newCode); }

bool FirmwareVersion::setFromCode (std::uint16_t newCode)
{
    const auto formatted = formatFirmwareCode (newCode);
    // The round trip rejects codes whose text cannot describe them, such as a suffix of 3.
    if (parseFirmwareText (formatted) != newCode)
        return false;
    assign (newCode, formatted);
    return true;
}

bool FirmwareVersion::setFromText (const juce::String& newText)
{
    const auto cleaned = newText.trim().toLowerCase();
    if (! cleaned.containsChar ('.'))
        return false;

    const auto parsed = parseFirmwareText (cleaned);
    // Only canonical text is taken. "6.05" formats back as "6.5" and is refused, while "6.5-Beta"
    // passes because it is lowercased first.
    if (formatFirmwareCode (parsed) != cleaned)
        return false;

    assign (parsed, cleaned);
    return true;
}

void FirmwareVersion::assign (std::uint16_t newCode, const juce::String& newText)
{
    code = newCode;
    text = newText;
    isBeta = newText.contains ("-beta");
    isAlpha = newText.contains ("-alpha");
}

juce::String formatFirmwareCode (std::uint16_t code)
{
    if (code == invalidFirmwareCode)
        return "Invalid firmware";

    auto text = juce::String (majorOf (code)) + "." + juce::String (minorOf (code));
    if (suffixOf (code) == betaSuffix)
        text << "-beta";
    else if (suffixOf (code) == alphaSuffix)
        text << "-alpha";
    return text;
}

std::uint16_t parseFirmwareText (const juce::String& text)
{
    const auto point = text.indexOfChar ('.');
    if (point < 0)
        return invalidFirmwareCode;

    const auto major = leadingInteger (text.substring (0, point));
    const auto rest = text.substring (point + 1);

    std::uint16_t suffix = 0;
    auto minorText = rest;
    if (rest.containsChar ('-'))
    {
        // Any other word after a hyphen leaves the suffix at 0, and setFromText then refuses the
        // text because it does not format back the same.
        suffix = rest.contains ("beta") ? betaSuffix : rest.contains ("alpha") ? alphaSuffix : 0;
        minorText = rest.upToFirstOccurrenceOf ("-", false, false);
    }
    const auto minor = leadingInteger (minorText);

    if (! fitsVersionNumber (major) || ! fitsVersionNumber (minor))
        return invalidFirmwareCode;
    // For "6.5-alpha": 5 | 6 << 7 | 2 << 14 = 5 + 768 + 32768 = 0x8305, which is
    // minimumFirmwareCode.
    return (std::uint16_t) (minor | major << 7 | suffix << 14);
}

bool isNewerFirmware (const FirmwareVersion& a, const FirmwareVersion& b)
{
    if (a.code == b.code)
        return false;
    if (majorOf (a.code) != majorOf (b.code))
        return majorOf (a.code) > majorOf (b.code);
    if (minorOf (a.code) != minorOf (b.code))
        return minorOf (a.code) > minorOf (b.code);
    // A smaller suffix ranks higher, so 6.5 is newer than 6.5-beta, and 6.5-beta is newer than
    // 6.5-alpha.
    return suffixOf (a.code) < suffixOf (b.code);
}

bool isAtLeastMinimumFirmware (const FirmwareVersion& version)
{
    if (version.code == invalidFirmwareCode)
        return false;
    return version.code == minimumFirmwareCode || isNewerFirmware (version, FirmwareVersion (minimumFirmwareCode));
}

juce::String firmwareUpdateHint (std::uint16_t deviceFirmwareCode, const FirmwareVersion& latestRelease)
{
    FirmwareVersion device;
    // A code that fails the round trip leaves device invalid, so the hint asks for an upgrade.
    device.setFromCode (deviceFirmwareCode);

    if (! isAtLeastMinimumFirmware (device))
        return "This tool works with Firmware 6.5 and newer. Use Upgrade firmware to update it here.";

    if (latestRelease.code != invalidFirmwareCode && isNewerFirmware (latestRelease, device))
        return "Firmware " + latestRelease.text + " is available. Use Upgrade firmware.";

    return {};
}

} // namespace PulzConfig
