#pragma once

#include "firmware/CustomFirmware.h"
#include "firmware/HttpFetch.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace PulzConfig
{

static constexpr int customListingMaxBytes = 2097152;

extern const char* const noCustomFirmwareMessage;

// The download server's "firmware/" folder, which answers with an HTML page linking every file in it.
juce::String customFirmwareFolderAddress();

// The firmware files the page links for the connected model (1 or 16), without repeats, newest first. A link
// counts only when it is a bare file name by the naming rule, or that name behind the folder's own address.
std::vector<Kestrin::CustomFirmware> parseCustomFirmwareListing (const juce::String& page, int deviceType);

// Fetches and reads the folder page into list (emptied first). Returns the note for the user: the fetch
// failure, the no-files text, or empty when entries were found.
juce::String fetchCustomFirmwareList (int deviceType, std::vector<Kestrin::CustomFirmware>& list,
                                      const HttpFetcher& fetch);

} // namespace PulzConfig
