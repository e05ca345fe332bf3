#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace PulzConfig
{

// Asks the firmware server for the newest version of the tool with the given software number; returns the
// reply, or the empty text when nothing usable could be read. Blocking: call it on a background thread only.
using ToolVersionFetcher = std::function<juce::String (int softwareNumber)>;

// The number under which the firmware server knows this tool.
static constexpr int toolSoftwareNumber = 2;
static constexpr int toolCheckConnectionTimeoutMs = 5000;
static constexpr int toolCheckRedirectsToFollow = 5;
// A version text is at most 29 characters; a longer reply is not an answer to this question.
static constexpr int maxToolVersionReplyBytes = 256;

// The maker's web site; only its support page is ever opened, never an address a server sends.
static constexpr const char* makerWebSite = "https://www.kestrin.example/";

juce::URL toolVersionCheckUrl (int softwareNumber);
juce::URL toolSupportPage();

// The fetcher the tool uses: one GET on the firmware server, following redirects only to https addresses and
// ending by the short request deadline of ServerRoots. Only a final status of 200 to 299 with a body read
// whole, within the size cap, is an answer; anything else gives the empty text.
juce::String fetchLatestToolVersion (int softwareNumber);

// The reply body as text; the empty text when it is longer than the cap or is not text (a zero byte or bytes
// that are not UTF-8), which no version reply can be.
juce::String readToolVersionReply (juce::InputStream& stream);

} // namespace PulzConfig
