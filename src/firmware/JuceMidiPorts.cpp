/*
 * Forwards the MidiPorts operations to JUCE, holding at most one open output and one open input.
 * Opening another port replaces the held one, and the unique_ptr releases the previous port.
 */
#include "firmware/JuceMidiPorts.h"

namespace Kestrin
{

JuceMidiPorts::~JuceMidiPorts()
{
    closeAll();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::availableOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::availableInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

bool JuceMidiPorts::openOutput (const juce::String& identifier)
{
    // A failed open leaves no output; the previous one is released in either case.
    output = juce::MidiOutput::openDevice (identifier);
    return output != nullptr;
}

bool JuceMidiPorts::openInput (const juce::String& identifier, juce::MidiInputCallback& callback)
{
    input = juce::MidiInput::openDevice (identifier, &callback);
    return input != nullptr;
}

// Starting, stopping and sending do nothing while the port is not open.
void JuceMidiPorts::startInput()
{
    if (input != nullptr)
        input->start();
}

void JuceMidiPorts::stopInput()
{
    if (input != nullptr)
        input->stop();
}

void JuceMidiPorts::sendNow (const juce::MidiMessage& message)
{
    if (output != nullptr)
        output->sendMessageNow (message);
}

void JuceMidiPorts::closeAll()
{
    stopInput();
    // Deleting the input waits for a delivery in progress, so the callback is not called afterwards.
    input.reset();
    output.reset();
}

} // namespace Kestrin
