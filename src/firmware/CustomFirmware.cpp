/*
 * Reads a custom firmware record from a listed file name and keeps every record within its two
 * rules. Each constructor and assignment passes the device type through normalisedDeviceType and
 * rebuilds the version from its code alone. So a record copied or moved from one with any other
 * type, or with stale version text, still ends up with a known model type or none.
 * parseCustomFirmwareName strips the device-word prefix and the extension, hands the middle to
 * parseVersionAndHash, and writes out only after every check passes. sortCustomFirmware gives the
 * list order.
 */
#include "firmware/CustomFirmware.h"

#include "core/DeviceType.h"
#include "firmware/FirmwareRelease.h"

#include <utility>

namespace Kestrin
{

int CustomFirmware::normalisedDeviceType (int type)
{
    // Every other value maps to none; for example 7 becomes none, while the two named models keep
    // their own type.
    const bool known = type == PulzConfig::DeviceType::quartavel || type == PulzConfig::DeviceType::pulz2;
    return known ? type : PulzConfig::DeviceType::none;
}

namespace
{
// Rebuilding from the code alone keeps text and flags true to it, whatever the source held.
PulzConfig::FirmwareVersion versionOfCode (const PulzConfig::FirmwareVersion& version)
{
    return PulzConfig::FirmwareVersion (version.code);
}
} // namespace

CustomFirmware::CustomFirmware (int type, const PulzConfig::FirmwareVersion& firmwareVersion,
                                juce::String name, juce::String hash)
    : deviceType (normalisedDeviceType (type)), version (versionOfCode (firmwareVersion)),
      fileName (std::move (name)), sha256 (std::move (hash))
{
}

CustomFirmware::CustomFirmware (const CustomFirmware& other)
    : deviceType (normalisedDeviceType (other.deviceType)), version (versionOfCode (other.version)),
      fileName (other.fileName), sha256 (other.sha256)
{
}

CustomFirmware::CustomFirmware (CustomFirmware&& other)
    : deviceType (normalisedDeviceType (other.deviceType)), version (versionOfCode (other.version)),
      fileName (std::move (other.fileName)), sha256 (std::move (other.sha256))
{
}

CustomFirmware& CustomFirmware::operator= (const CustomFirmware& other)
{
    // The copy constructor does the normalising; the move assignment then swaps the copied strings
    // in, so the old strings end up in the local copy and are released with it.
    CustomFirmware copy (other);
    return *this = std::move (copy);
}

CustomFirmware& CustomFirmware::operator= (CustomFirmware&& other)
{
    deviceType = normalisedDeviceType (other.deviceType);
    version = versionOfCode (other.version);
    // Type and version are derived again rather than swapped, so other keeps its own; only the two
    // strings trade places.
    std::swap (fileName, other.fileName);
    std::swap (sha256, other.sha256);
    return *this;
}

} // namespace Kestrin

namespace PulzConfig
{

namespace
{
constexpr juce::juce_wchar versionHashSeparator = '-';
}

bool parseCustomFirmwareName (const juce::String& name, int deviceType, Kestrin::CustomFirmware& out)
{
    // A type of no known model has no device word: its files cannot exist, whatever a page links.
    if (Kestrin::CustomFirmware::normalisedDeviceType (deviceType) == DeviceType::none)
        return false;

    // deviceFileWord takes a 16-bit type, and the check above has already limited the value to the
    // two known models.
    const auto prefix = deviceFileWord ((std::uint16_t)deviceType) + "-";
    const juce::String extension (Kestrin::CustomFirmware::extension);
    if (!name.startsWith (prefix) || !name.endsWith (extension) ||
        !name.containsOnly (Kestrin::CustomFirmware::allowedNameCharacters))
        return false;

    // Both ends have been matched, so rest is only what lies between them:
    // "<word>-<version>-<hash>.fw" gives "<version>-<hash>".
    const auto rest = name.substring (prefix.length(), name.length() - extension.length());
    FirmwareRelease parsed;
    // A local release is filled first, so out is written only once the whole name has been
    // accepted.
    if (!parseVersionAndHash (parsed, rest, versionHashSeparator))
        return false;

    // The full name is passed, not rest, so fileName stays exactly as listed; the constructor then
    // rebuilds the version from its code.
    out = Kestrin::CustomFirmware (deviceType, parsed.version, name, parsed.sha256);
    return true;
}

bool sortCustomFirmware (const Kestrin::CustomFirmware& a, const Kestrin::CustomFirmware& b)
{
    // Version codes decide first, so a newer code sorts earlier; only equal codes fall back to the
    // name.
    if (a.version.code != b.version.code)
        return isNewerFirmware (a.version, b.version);
    // The comparison is by character code, so upper-case letters sort before lower-case ones.
    return a.fileName.compare (b.fileName) < 0;
}

} // namespace PulzConfig
