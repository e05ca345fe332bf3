#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace Kestrin
{

// The MIDI ports that the System Exclusive link talks through: at most one output and one input open at a
// time. A seam so that the link can be driven without MIDI hardware. Called from one thread at a time; the
// input delivers on a thread of its own, as JUCE's MIDI input thread does.
class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    // The system's current devices (name and identifier), read afresh on every call.
    virtual juce::Array<juce::MidiDeviceInfo> availableOutputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> availableInputs() = 0;

    // Each replaces the open port of its direction; on failure none of that direction is open.
    virtual bool openOutput (const juce::String& identifier) = 0;
    // The callback receives the input's messages between startInput and stopInput. Like JUCE's input,
    // stopInput may return while a message is still being delivered.
    virtual bool openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;
    virtual void startInput() = 0;
    virtual void stopInput() = 0;

    virtual void sendNow (const juce::MidiMessage& message) = 0;

    // Stops and closes the input, then closes the output. Once it returns the callback is not called again.
    virtual void closeAll() = 0;
};

} // namespace Kestrin
