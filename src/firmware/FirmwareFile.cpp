/*
 * Turns a path to a local firmware file into a verified image in the catalog. The file name alone
 * gives the device type and the expected release (version and SHA-256), so loadFirmwareFile parses
 * the name before reading any byte. It then reads the bytes whole and hands them to
 * verifyFirmwareImage. checkFirmwareFileName is the lighter test: it checks existence, size, the
 * ".fw" extension and the name, but reads no content.
 */
#include "firmware/FirmwareFile.h"

#include "core/DeviceType.h"

#include <algorithm>

namespace PulzConfig
{

namespace
{
constexpr juce::juce_wchar nameSeparator = '-';

// The name without the text from its last "." on, unless that "." is the first character.
juce::String withoutExtension (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    // dot > 0 keeps a name such as ".fw" whole, so a leading dot is never taken for an extension.
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

bool hasFirmwareExtension (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    // The comparison is case-sensitive, so "name.FW" has no firmware extension.
    return dot >= 0 && fileName.substring (dot) == FirmwareFile::extension;
}

// Only absolute paths name a file; anything else is treated as a file that does not exist.
bool namesExistingFile (const juce::String& path)
{
    if (path.isEmpty() || !juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    return file.existsAsFile();
}

FirmwareImageResult readWholeFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    const auto size = file.getSize();
    // An empty file counts as missing, matching the "does not exist or is empty" message.
    if (size <= 0)
        return FirmwareImageResult::fileMissing;
    if (size > FirmwareFile::maxFileBytes)
        return FirmwareImageResult::invalidImage;

    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return FirmwareImageResult::fileMissing;

    // One byte more than the size reveals a file that grew while it was read.
    if (stream.readIntoMemoryBlock (bytes, (ssize_t)size + 1) != (std::size_t)size)
    {
        // A short or grown read leaves no bytes behind, so the catalog never holds bytes that were
        // not verified.
        bytes.reset();
        return FirmwareImageResult::fileMissing;
    }
    return FirmwareImageResult::valid;
}
} // namespace

int FirmwareFile::modelFromName (const juce::String& word)
{
    // Example: " Pulz II " trims and lower-cases to "pulz2" before it is compared with the file
    // word of each known type.
    const auto model = word.trim().replace (" II", "2").toLowerCase();
    if (model == deviceFileWord (DeviceType::quartavel))
        return DeviceType::quartavel;
    return model == deviceFileWord (DeviceType::pulz2) ? DeviceType::pulz2 : DeviceType::none;
}

juce::String FirmwareFile::fileNameOf (const juce::String& path)
{
    // lastIndexOfChar gives -1 when a separator is absent, so a path with no separator is returned
    // whole.
    const auto separator = std::max (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    return path.substring (separator + 1);
}

bool FirmwareFile::parseName (const juce::String& fileName, std::uint16_t& deviceType,
                              FirmwareRelease& release)
{
    // Example: "<model>-<version>-<hash>.fw" loses ".fw", the text before the first "-" names the
    // model, and "<version>-<hash>" is split at its last "-".
    const auto name = withoutExtension (fileName);
    const auto type =
        modelFromName (name.upToFirstOccurrenceOf (juce::String::charToString (nameSeparator), false, false));
    if (type == DeviceType::none)
        return false;

    const auto versionAndHash =
        name.fromFirstOccurrenceOf (juce::String::charToString (nameSeparator), false, false);
    if (!parseVersionAndHash (release, versionAndHash, nameSeparator))
        return false;
    // deviceType is written only on success; a failed parse leaves the caller's value and release
    // unchanged.
    deviceType = (std::uint16_t)type;
    return true;
}

FirmwareImageResult loadFirmwareFile (FirmwareCatalog& catalog, const juce::String& path)
{
    // Freed first, so every early return below leaves the catalog with no image loaded.
    catalog.freeImage();
    if (!namesExistingFile (path))
        return FirmwareImageResult::fileMissing;

    std::uint16_t deviceType = DeviceType::none;
    FirmwareRelease expected;
    if (!FirmwareFile::parseName (FirmwareFile::fileNameOf (path), deviceType, expected))
        return FirmwareImageResult::invalidName;
    // Set before reading, so verification compares the header's device type with the one the name
    // claims.
    catalog.imageDeviceType = deviceType;

    try
    {
        const auto read = readWholeFile (juce::File (path), catalog.imageBytes);
        return read == FirmwareImageResult::valid ? verifyFirmwareImage (catalog, expected) : read;
    }
    catch (const std::exception&)
    {
        // Any std::exception while reading, such as a failed allocation, drops the partial image
        // and is reported as a missing file.
        catalog.freeImage();
        return FirmwareImageResult::fileMissing;
    }
}

bool checkFirmwareFileName (const juce::String& path, std::uint16_t& deviceType, FirmwareVersion& version)
{
    // Unlike loadFirmwareFile, this also demands the ".fw" extension and rejects empty files
    // before looking at the name.
    if (!namesExistingFile (path) || juce::File (path).getSize() <= 0)
        return false;

    const auto fileName = FirmwareFile::fileNameOf (path);
    std::uint16_t type = DeviceType::none;
    FirmwareRelease release;
    if (!hasFirmwareExtension (fileName) || !FirmwareFile::parseName (fileName, type, release))
        return false;

    deviceType = type;
    version = release.version;
    return true;
}

} // namespace PulzConfig
