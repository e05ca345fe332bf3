#pragma once

#include "TestSupport.h"

#include "firmware/FirmwareUpgrader.h"

#include "UsbSim.h"
#include "support/BusMidiPorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace PulzConfig::TestSupport
{

using SimMidi::BusMidiPorts;
using SimMidi::enumerateBus;
using SimMidi::MidiBus;

// One statistics report as the upgrader handed it over.
using SentReport = std::tuple<std::uint16_t, std::uint16_t, juce::String>;

// A fresh bus and an upgrader whose waits return at once (counted, with a hook), whose MIDI ports mirror the
// bus, whose statistics reports are recorded instead of posted and whose web requests go to `fetch`.
class UpgraderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbSim::reset();
        Kestrin::UpgraderServices services;
        services.midiPorts = std::make_unique<BusMidiPorts> (midiBus);
        services.midiAnswerWaitMs = 0; // the fake answers before the request returns
        services.sleep = [this] (int)
        {
            ++pauses;
            if (onPause)
                onPause();
        };
        services.sendStatistics =
            [this] (std::uint16_t type, std::uint16_t previous, const juce::String& version)
        { reports.emplace_back (type, previous, version); };
        services.fetch = [this] (const juce::URL& address, juce::MemoryBlock& body, int cap)
        { return fetch (address, body, cap); };
        upgrader =
            std::make_unique<Kestrin::FirmwareUpgrader> ([this] (bool success, const juce::String& message)
                                                         { completions.emplace_back (success, message); },
                                                         std::move (services));
    }

    void TearDown() override
    {
        upgrader.reset();
        EXPECT_EQ (UsbSim::counters().openHandles, 0);
    }

    UsbSim::DeviceId plug (UsbSim::DeviceSpec spec, UsbSim::Mode mode)
    {
        const auto id =
            mode == UsbSim::Mode::normal ? UsbSim::plugNormal (spec) : UsbSim::plugBootloader (spec);
        midiBus->devices.push_back (id);
        return id;
    }

    std::shared_ptr<MidiBus> midiBus = std::make_shared<MidiBus>();
    std::unique_ptr<Kestrin::FirmwareUpgrader> upgrader;
    int pauses = 0;
    std::function<void()> onPause;
    std::vector<SentReport> reports;
    // The firmware server as the upgrader reaches it; by default it cannot be reached.
    PulzConfig::HttpFetcher fetch = [] (const juce::URL&, juce::MemoryBlock&, int)
    { return juce::String ("offline"); };
    std::vector<std::pair<bool, juce::String>> completions;
};

} // namespace PulzConfig::TestSupport
