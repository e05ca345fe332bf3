#pragma once

#include "TestSupport.h"

#include "core/DeviceType.h"
#include "firmware/FirmwareUpgrader.h"

#include "UsbSim.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace PulzConfig::TestSupport
{

// Lists the bus once, as the system does on its own: a device that restarted comes back on the bus.
inline void enumerateBus()
{
    libusb_init (nullptr);
    libusb_device** list = nullptr;
    if (libusb_get_device_list (nullptr, &list) >= 0)
        libusb_free_device_list (list, 1);
    libusb_exit (nullptr);
}

// The USB-MIDI side of the simulated devices: every listed device that is on the bus in normal mode shows
// one output and one input named after its model, and answers the identity request at once (or never, when
// silent). Shared between the test and the ports object that the upgrader owns.
struct MidiBus
{
    std::vector<UsbSim::DeviceId> devices;
    bool silent = false;
    bool portsAppear = true; // false: the system never shows the device's MIDI ports
    int restartRequests = 0;
};

class BusMidiPorts : public Kestrin::MidiPorts
{
public:
    explicit BusMidiPorts (std::shared_ptr<MidiBus> sharedBus) : bus (std::move (sharedBus)) {}

    juce::Array<juce::MidiDeviceInfo> availableOutputs() override { return visiblePorts ("out"); }
    juce::Array<juce::MidiDeviceInfo> availableInputs() override { return visiblePorts ("in"); }

    bool openOutput (const juce::String& identifier) override
    {
        openDevice = identifier.fromFirstOccurrenceOf (":", false, false).getIntValue();
        return true;
    }

    bool openInput (const juce::String&, juce::MidiInputCallback& newCallback) override
    {
        callback = &newCallback;
        return true;
    }

    void startInput() override {}
    void stopInput() override {}

    void sendNow (const juce::MidiMessage& message) override
    {
        const auto* payload = message.getSysExData();
        const auto size = static_cast<std::size_t> (message.getSysExDataSize());
        if (payload == nullptr || size != Kestrin::MIDISysExComm::requestBytes)
            return;
        if (std::equal (payload, payload + size, Kestrin::MIDISysExComm::restartToBootloaderRequest.begin()))
            ++bus->restartRequests;
        else if (std::equal (payload, payload + size, Kestrin::MIDISysExComm::identityRequest.begin()))
            answerIdentity();
    }

    void closeAll() override { callback = nullptr; }

private:
    juce::Array<juce::MidiDeviceInfo> visiblePorts (const juce::String& direction) const
    {
        juce::Array<juce::MidiDeviceInfo> ports;
        if (!bus->portsAppear)
            return ports;
        enumerateBus();
        for (const auto id : bus->devices)
        {
            const auto state = UsbSim::device (id);
            if (state.present && state.mode == UsbSim::Mode::normal)
                ports.add ({deviceModelName (state.stored.deviceType) + " MIDI " + juce::String (id),
                            direction + ":" + juce::String (id)});
        }
        return ports;
    }

    // Type and firmware code, four nibbles each, lowest first.
    void answerIdentity()
    {
        if (bus->silent || callback == nullptr)
            return;
        const auto stored = UsbSim::device (openDevice).stored;
        std::vector<std::uint8_t> reply{0xF0};
        for (const unsigned value : {unsigned (stored.deviceType), unsigned (stored.firmwareCode)})
            for (int i = 0; i < 4; ++i)
                reply.push_back (static_cast<std::uint8_t> ((value >> (4 * i)) & 0x0F));
        reply.push_back (0xF7);
        callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage (reply.data(), (int)reply.size()));
    }

    std::shared_ptr<MidiBus> bus;
    juce::MidiInputCallback* callback = nullptr;
    int openDevice = 0;
};

// One statistics report as the upgrader handed it over.
using SentReport = std::tuple<std::uint16_t, std::uint16_t, juce::String>;

// A fresh bus and an upgrader whose waits return at once (counted, with a hook), whose MIDI ports mirror the
// bus and whose statistics reports are recorded instead of posted.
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
        services.fetch = [] (const juce::URL&, juce::MemoryBlock&, int) { return juce::String ("offline"); };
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
    std::vector<std::pair<bool, juce::String>> completions;
};

} // namespace PulzConfig::TestSupport
