#pragma once

#include "firmware/HttpFetch.h"
#include "firmware/MIDISysExComm.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Kestrin
{

// What the firmware upgrader reaches outside the USB bus: the MIDI ports, the pause between connection
// tries, the web requests and the statistics report. Every empty member means the real one; tests replace
// them so that an installation runs headless, without waits and without a server.
struct UpgraderServices
{
    // Pauses the calling thread for the given milliseconds; returns early when the thread is asked to stop.
    using Sleeper = std::function<void (int milliseconds)>;
    // Tells the server that a device of this type went from this firmware code to this version.
    using StatisticsSender = std::function<void (std::uint16_t deviceType, std::uint16_t previousFirmwareCode,
                                                 const juce::String& version)>;

    std::unique_ptr<MidiPorts> midiPorts;
    int midiAnswerWaitMs = MIDISysExComm::defaultAnswerWaitMs;
    Sleeper sleep;
    PulzConfig::HttpFetcher fetch;
    StatisticsSender sendStatistics;
};

} // namespace Kestrin
