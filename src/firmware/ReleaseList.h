#pragma once

#include "firmware/FirmwareRelease.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace PulzConfig
{

// The firmware server's reply to a release list request: "FWLIST:" followed by entries separated by ";",
// each "<version>:<sha256>".
namespace ReleaseList
{
static constexpr const char* prefix = "FWLIST:";
static constexpr juce::juce_wchar entrySeparator = ';';
static constexpr juce::juce_wchar hashSeparator = ':';

// Parses a whole reply into releases, newest first; releases that share a version keep their list order.
// False, with releases empty, when the prefix is missing or any entry is malformed (an empty one included).
bool parse (const juce::String& reply, std::vector<FirmwareRelease>& releases);

// Inserts a release before the first one that is older, so equal versions keep their arrival order.
void insertNewestFirst (std::vector<FirmwareRelease>& releases, const FirmwareRelease& release);
} // namespace ReleaseList

} // namespace PulzConfig
