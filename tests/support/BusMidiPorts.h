#pragma once

#include "core/DeviceType.h"
#include "firmware/MIDISysExComm.h"
#include "firmware/SysExReply.h"

#include "UsbSim.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <vector>

// The USB-MIDI side of the simulated bus, for the upgrader on its own and for the main window. Its own
// namespace, apart from both test-support namespaces, so that either can use it without hiding the other.
namespace SimMidi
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

// Every listed device that is on the bus in normal mode shows one output and one input named after its model
// and answers the identity request at once (or never, when silent). A legacy device's older firmware answers
// only the older model's status request, with its firmware code. Shared between the test and the ports object
// that the upgrader owns.
struct MidiBus
{
    std::vector<UsbSim::DeviceId> devices;
    std::set<UsbSim::DeviceId> legacy;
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
        if (payload == nullptr)
            return;
        if (isRequest (payload, size, Kestrin::MIDISysExComm::restartToBootloaderRequest))
            ++bus->restartRequests;
        else if (isRequest (payload, size, Kestrin::MIDISysExComm::identityRequest) && !openIsLegacy())
            answerIdentity();
        else if (isRequest (payload, size, Kestrin::MIDISysExComm::legacyStatusRequest) && openIsLegacy())
            answerLegacyStatus();
    }

    void closeAll() override { callback = nullptr; }

private:
    template <std::size_t N>
    static bool isRequest (const std::uint8_t* payload, std::size_t size,
                           const std::array<std::uint8_t, N>& request)
    {
        return size == N && std::equal (payload, payload + size, request.begin());
    }

    bool openIsLegacy() const { return bus->legacy.count (openDevice) != 0; }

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
                ports.add (
                    {PulzConfig::deviceModelName (state.stored.deviceType) + " MIDI " + juce::String (id),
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
        deliver (reply);
    }

    // The short status message, whose four bytes before the end carry the minor then the major number, each
    // as its low nibble then its high bits.
    void answerLegacyStatus()
    {
        if (bus->silent || callback == nullptr)
            return;
        const unsigned code = UsbSim::device (openDevice).stored.firmwareCode;
        const unsigned minor = code & 0x7F;
        const unsigned major = (code >> 7) & 0x7F;
        std::vector<std::uint8_t> reply (Kestrin::SysExReply::legacyStatusBytes, 0x00);
        reply.front() = 0xF0;
        const auto end = reply.size();
        reply[end - 5] = static_cast<std::uint8_t> (minor & 0x0F);
        reply[end - 4] = static_cast<std::uint8_t> (minor >> 4);
        reply[end - 3] = static_cast<std::uint8_t> (major & 0x0F);
        reply[end - 2] = static_cast<std::uint8_t> (major >> 4);
        reply.back() = 0xF7;
        deliver (reply);
    }

    void deliver (const std::vector<std::uint8_t>& reply)
    {
        callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage (reply.data(), (int)reply.size()));
    }

    std::shared_ptr<MidiBus> bus;
    juce::MidiInputCallback* callback = nullptr;
    int openDevice = 0;
};

} // namespace SimMidi
