#pragma once

#include "firmware/MidiPorts.h"

#include <memory>

namespace Kestrin
{

// The system's MIDI ports through juce::MidiOutput and juce::MidiInput. This JUCE version has no
// notification of device changes, so the lists are read on every call instead of being kept.
class JuceMidiPorts : public MidiPorts
{
public:
    ~JuceMidiPorts() override;

    juce::Array<juce::MidiDeviceInfo> availableOutputs() override;
    juce::Array<juce::MidiDeviceInfo> availableInputs() override;
    bool openOutput (const juce::String& identifier) override;
    bool openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
    void startInput() override;
    void stopInput() override;
    void sendNow (const juce::MidiMessage& message) override;
    void closeAll() override;

private:
    std::unique_ptr<juce::MidiOutput> output;
    std::unique_ptr<juce::MidiInput> input;
};

} // namespace Kestrin
