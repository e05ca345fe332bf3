#pragma once

#include "firmware/FirmwareCatalog.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace PulzConfig
{

// A local ".fw" file, named "<device word>-<version>-<sha256>.fw" so that its name carries the hash it must
// have.
namespace FirmwareFile
{
static constexpr const char* extension = ".fw";
static constexpr juce::int64 maxFileBytes = 4194304; // far above any valid image (124 pages)

// The device type of a model word of a file or device name: 1, 16, or 0 when it names neither model.
int modelFromName (const juce::String& word);

// The part of a path after its last "\" or "/".
juce::String fileNameOf (const juce::String& path);

// Reads a file name (extension included or not) by the naming rule. False when the device word names no
// model or the rest is not "<version>-<sha256>".
bool parseName (const juce::String& fileName, std::uint16_t& deviceType, FirmwareRelease& release);
} // namespace FirmwareFile

// Loads and verifies a local file into the catalog: valid, fileMissing, invalidName, invalidImage or
// newerFormat.
FirmwareImageResult loadFirmwareFile (FirmwareCatalog& catalog, const juce::String& path);

// The check of a chosen file before an installation: an existing, non-empty ".fw" file with a valid name.
bool checkFirmwareFileName (const juce::String& path, std::uint16_t& deviceType, FirmwareVersion& version);

} // namespace PulzConfig
