#pragma once

#include "core/FirmwareVersion.h"
#include "firmware/MidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace Kestrin
{

// The device's USB-MIDI ports as a fallback link: finds the output and input of a Quartavel or Pulz II by
// name, identifies the device with a System Exclusive request (or, on a Quartavel, the older status request)
// and can ask it to restart into its bootloader. open, identify and the requests run on one worker thread at
// a time; answers arrive on the MIDI input thread and are handed over through an event.
class MIDISysExComm : public juce::MidiInputCallback
{
public:
    // A device that does not answer within this is taken not to answer at all.
    static constexpr int defaultAnswerWaitMs = 500;

    static constexpr std::size_t requestBytes = 6;
    using Request = std::array<std::uint8_t, requestBytes>;

    // The payloads between 0xF0 and 0xF7: the maker's manufacturer id 00 3B 6C, then the command code the
    // device's firmware answers. They live only here, so the whole exchange follows any change of them.
    static constexpr Request identityRequest{0x00, 0x3B, 0x6C, 0x01, 0x00, 0x00};
    static constexpr Request restartToBootloaderRequest{0x00, 0x3B, 0x6C, 0x7F, 0x00, 0x00};
    static constexpr std::array<std::uint8_t, 4> legacyStatusRequest{0x00, 0x3B, 0x6C, 0x10};

    // The firmware code with which an older model answers like the current one.
    static constexpr std::uint16_t quartavelOnPulzPortCode = 0x0181; // 3.1

    // Through the system's MIDI ports.
    MIDISysExComm();
    // Through the given ports, waiting the given bound for each answer.
    explicit MIDISysExComm (std::unique_ptr<MidiPorts> midiPorts, int answerWaitMs = defaultAnswerWaitMs);
    ~MIDISysExComm() override;

    // Finds and opens the ports of one device; true only when an output and an input are open.
    bool open();
    // On success the device type is 1 or 16 and the firmware code is the device's; on failure both stay.
    bool identify (std::uint16_t& firmwareCode, int& deviceType);
    void restartToBootloader();
    // Sends 0xF0, the payload and 0xF7 at once when the ports are open; otherwise nothing.
    void sendSysEx (const std::uint8_t* payload, int length);

    // On the MIDI input thread.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    bool arePortsOpen() const { return portsOpen; }
    // How many outputs of a known model the last open saw.
    int getMatchingOutputs() const { return matchingOutputs; }
    // The model whose ports are open (1 or 16), 0 before any open.
    int getPortDeviceType() const { return portDeviceType; }
    std::uint16_t getFirmwareCode() const { return firmwareCode; }
    bool isIdentified() const { return identified; }
    // The last identification needed the older model's status request.
    bool isLegacy() const { return legacy; }

private:
    int openModelOutput();
    bool openModelInput (int model);
    bool identifyPorts();
    bool acceptIdentity (const std::optional<juce::MidiMessage>& reply);
    bool acceptLegacyStatus();
    std::optional<juce::MidiMessage> request (const std::uint8_t* payload, int length);

    std::unique_ptr<MidiPorts> ports;
    const int answerWaitMs;

    // Guards answerReceived and answer: a late answer may still be delivered after the wait gave up.
    std::mutex answerLock;
    juce::WaitableEvent answerEvent;
    bool portsOpen = false;
    int matchingOutputs = 0;
    int portDeviceType = 0;
    std::uint16_t firmwareCode = PulzConfig::invalidFirmwareCode;
    bool identified = false;
    bool answerReceived = false;
    juce::MidiMessage answer;
    bool legacy = false;
};

} // namespace Kestrin
