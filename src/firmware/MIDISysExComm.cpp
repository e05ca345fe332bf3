/*
 * Finds a supported device's MIDI port pair by port name, reads its firmware code over System
 * Exclusive and can send it the restart-to-bootloader request. open() closes everything, opens the
 * first output named after a model in search order plus an input of that same model, and counts
 * the matching outputs. identify() needs open ports; it asks for the current identity and, on
 * Quartavel ports, falls back to the legacy status request. Each exchange goes through request(),
 * which waits for handleIncomingMidiMessage on the MIDI thread to store a reply under answerLock
 * and signal answerEvent.
 */
#include "firmware/MIDISysExComm.h"

#include "core/DeviceType.h"
#include "firmware/JuceMidiPorts.h"
#include "firmware/SysExReply.h"

namespace Kestrin
{
namespace
{
namespace DeviceType = PulzConfig::DeviceType;

// The stored answer before any arrives: an empty System Exclusive message.
static constexpr std::array<std::uint8_t, 2> noAnswer{0xF0, 0xF7};

// The older model first, so that with both connected the Quartavel is the one opened.
static constexpr std::array<int, 2> modelsInSearchOrder{DeviceType::quartavel, DeviceType::pulz2};

// A case-insensitive prefix match: any port whose name begins with the model's name belongs to
// that model.
bool nameMatchesModel (const juce::String& portName, int model)
{
    return portName.startsWithIgnoreCase (PulzConfig::deviceModelName (static_cast<std::uint16_t> (model)));
}

std::optional<IdentityReply> identityOf (const juce::MidiMessage& message)
{
    return SysExReply::parseIdentity (message.getRawData(),
                                      static_cast<std::size_t> (message.getRawDataSize()));
}

std::optional<std::uint16_t> legacyCodeOf (const juce::MidiMessage& message)
{
    return SysExReply::parseLegacyStatus (message.getRawData(),
                                          static_cast<std::size_t> (message.getRawDataSize()));
}
} // namespace

MIDISysExComm::MIDISysExComm() : MIDISysExComm (std::make_unique<JuceMidiPorts>()) {}

// The ports object is owned here; answerWait bounds every request's wait in milliseconds.
MIDISysExComm::MIDISysExComm (std::unique_ptr<MidiPorts> midiPorts, int answerWait)
    : ports (std::move (midiPorts)), answerWaitMs (answerWait),
      answer (noAnswer.data(), static_cast<int> (noAnswer.size()))
{
}

MIDISysExComm::~MIDISysExComm()
{
    ports->closeAll();
}

// State is cleared first, so a failed open leaves portsOpen false, no match counted and no
// identity. Exceptions from the port layer become a plain failure.
bool MIDISysExComm::open()
{
    try
    {
        ports->closeAll();
        portsOpen = false;
        matchingOutputs = 0;
        identified = false;

        const auto model = openModelOutput();
        if (model == DeviceType::none || !openModelInput (model))
            return false;
        portDeviceType = model;
        portsOpen = true;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// The first matching output that opens sets the model and a count of 1. Every later match of any
// model adds one, e.g. one Quartavel and one pulz2 port give the Quartavel and a count of 2.
// Matches that fail to open before that are not counted.
int MIDISysExComm::openModelOutput()
{
    int openedModel = DeviceType::none;
    const auto outputs = ports->availableOutputs();
    for (const auto model : modelsInSearchOrder)
        for (const auto& output : outputs)
        {
            if (!nameMatchesModel (output.name, model))
                continue;
            if (openedModel != DeviceType::none)
                ++matchingOutputs;
            else if (ports->openOutput (output.identifier))
            {
                openedModel = model;
                matchingOutputs = 1;
            }
        }
    return openedModel;
}

// Registers this object as the input's callback, so replies arrive in handleIncomingMidiMessage.
bool MIDISysExComm::openModelInput (int model)
{
    for (const auto& input : ports->availableInputs())
        if (nameMatchesModel (input.name, model) && ports->openInput (input.identifier, *this))
            return true;
    return false;
}

// Legacy and identified are cleared first, so a failed call leaves both false; the outputs are
// written only on success.
bool MIDISysExComm::identify (std::uint16_t& firmwareCodeOut, int& deviceTypeOut)
{
    legacy = false;
    identified = false;
    try
    {
        if (!portsOpen || !identifyPorts())
            return false;
    }
    catch (...)
    {
        return false;
    }
    firmwareCodeOut = firmwareCode;
    deviceTypeOut = portDeviceType; // open ports always belong to a known model
    identified = true;
    return true;
}

// The legacy request is sent only when the current identity request brings no acceptable answer.
bool MIDISysExComm::identifyPorts()
{
    return acceptIdentity (request (identityRequest.data(), static_cast<int> (identityRequest.size()))) ||
           acceptLegacyStatus();
}

// The code is stored before the type check but reaches the caller only when the reply is accepted.
// A Quartavel with quartavelOnPulzPortCode behind pulz2-named ports turns the port type into
// Quartavel, which identify then reports.
bool MIDISysExComm::acceptIdentity (const std::optional<juce::MidiMessage>& reply)
{
    const auto identity = reply ? identityOf (*reply) : std::nullopt;
    if (!identity)
        return false;

    firmwareCode = identity->firmwareCode;
    if (identity->deviceType == portDeviceType)
        return true;
    // An older model whose firmware answers the current request sits behind ports named like a Pulz II.
    const bool quartavelOnPulzPort = identity->deviceType == DeviceType::quartavel &&
                                     identity->firmwareCode == quartavelOnPulzPortCode &&
                                     portDeviceType == DeviceType::pulz2;
    if (quartavelOnPulzPort)
        portDeviceType = DeviceType::quartavel;
    return quartavelOnPulzPort;
}

// Only ports of a Quartavel get the legacy request; a legacy answer marks the device as legacy.
bool MIDISysExComm::acceptLegacyStatus()
{
    if (portDeviceType != DeviceType::quartavel)
        return false;

    const auto reply = request (legacyStatusRequest.data(), static_cast<int> (legacyStatusRequest.size()));
    const auto code = reply ? legacyCodeOf (*reply) : std::nullopt;
    if (!code)
        return false;
    firmwareCode = *code;
    legacy = true;
    return true;
}

// The flag is cleared and the event reset before listening, so no earlier reply can satisfy this
// wait. The input runs only around the exchange. The stored answer goes back as a copy taken under
// the lock.
std::optional<juce::MidiMessage> MIDISysExComm::request (const std::uint8_t* payload, int length)
{
    {
        const std::lock_guard<std::mutex> lock (answerLock);
        answerReceived = false;
    }
    answerEvent.reset();
    ports->startInput();
    sendSysEx (payload, length);
    answerEvent.wait (answerWaitMs); // bound: a device answers within answerWaitMs or not at all
    ports->stopInput();

    const std::lock_guard<std::mutex> lock (answerLock);
    if (!answerReceived)
        return std::nullopt;
    return answer;
}

void MIDISysExComm::restartToBootloader()
{
    sendSysEx (restartToBootloaderRequest.data(), static_cast<int> (restartToBootloaderRequest.size()));
}

// Nothing is sent while the ports are closed or the payload is missing or negative in length.
void MIDISysExComm::sendSysEx (const std::uint8_t* payload, int length)
{
    if (!portsOpen || payload == nullptr || length < 0)
        return;
    try
    {
        ports->sendNow (juce::MidiMessage::createSysExMessage (payload, length));
    }
    catch (...)
    {
        // Sending is best effort: the caller learns of a lost request from the missing answer.
    }
}

// Runs on the MIDI input thread. Only System Exclusive messages up to maxReplyBytes are kept; when
// several arrive within one wait, the last stored wins. The event is signalled after the lock is
// released.
void MIDISysExComm::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto size = static_cast<std::size_t> (message.getRawDataSize());
    if (!message.isSysEx() || size > SysExReply::maxReplyBytes)
        return;
    try
    {
        const std::lock_guard<std::mutex> lock (answerLock);
        answer = message;
        answerReceived = true;
    }
    catch (...)
    {
        // An answer that cannot be kept is no answer; the waiting thread runs into its bound.
        return;
    }
    answerEvent.signal();
}

} // namespace Kestrin
