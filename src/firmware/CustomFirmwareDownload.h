#pragma once

#include "firmware/CustomFirmware.h"
#include "firmware/HttpFetch.h"

#include <juce_core/juce_core.h>

namespace PulzConfig
{

static constexpr int customFirmwareMaxBytes = 4194304;
static constexpr const char* customFirmwareFolderPrefix = "kestrin-custom-firmware-";

extern const char* const invalidCustomEntryMessage;
extern const char* const customChecksumMismatchMessage;
extern const char* const cannotCreateFirmwareFolderMessage;
extern const char* const cannotSaveFirmwareMessage;

// A new temporary firmware folder, not created yet: the prefix and the 32 lower-case hexadecimal digits of a
// random version-4 UUID, directly inside the user's temporary folder.
juce::File newCustomFirmwareFolder();

// Whether the folder is named by that rule, lies directly inside the user's temporary folder and is no
// symbolic link: the only kind of folder a download writes into or removes.
bool isCustomFirmwareFolder (const juce::File& folder);

// Downloads the entry's file from the custom firmware folder, checks it against the SHA-256 in its name and
// saves it under that name in folder, which it creates. Returns the error text, empty on success, when
// savedPath holds the full path of the saved file. Every failure removes the folder with its content
// (only ever a folder that isCustomFirmwareFolder accepts).
juce::String downloadCustomFirmware (const Kestrin::CustomFirmware& entry, const juce::File& folder,
                                     juce::String& savedPath, const HttpFetcher& fetch);

} // namespace PulzConfig
