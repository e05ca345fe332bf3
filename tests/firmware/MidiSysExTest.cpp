/*
 * Tests the SysEx reply parsers and MIDISysExComm, which finds a device's MIDI ports by name
 * prefix, sends framed SysEx requests over them and identifies the device from its replies.
 * FakeMidiPorts stands in for the MidiPorts interface: plug() sets which port names exist, sendNow
 * records each request and queues the scripted answers for it, and a thread of the fake's own
 * hands those answers to the open input callback only while the input is started.
 * MidiSysExTest::makeLink builds a fresh fake and link for each case and keeps a raw pointer to
 * the fake after handing ownership to the link. The table cases show that identification sends the
 * identity request first and, only on ports of the type-1 model without a fitting identity reply,
 * the older status request. The last test runs against the system's real ports and skips itself
 * when a device with either model prefix is present.
 */
#include "TestSupport.h"

#include "firmware/MIDISysExComm.h"
#include "firmware/SysExReply.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Kestrin::IdentityReply;
using Kestrin::MIDISysExComm;
using Bytes = std::vector<std::uint8_t>;

// The MIDI end-of-exclusive byte; 0xF8 below is the single-byte MIDI clock message, which can
// arrive between other messages.
constexpr std::uint8_t sysExEnd = 0xF7;
constexpr std::uint8_t midiClock = 0xF8;

// Wraps a payload in 0xF0 ... 0xF7, the same framing sendSysEx applies, so that recorded requests
// can be compared with the link's request constants.
template <std::size_t N> Bytes framed (const std::array<std::uint8_t, N>& payload)
{
    Bytes bytes{0xF0};
    bytes.insert (bytes.end(), payload.begin(), payload.end());
    bytes.push_back (sysExEnd);
    return bytes;
}

// Emits four bytes, low nibble first: 0x8305 becomes 05 00 03 08.
void appendNibbles (Bytes& bytes, unsigned value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back (static_cast<std::uint8_t> ((value >> (4 * i)) & 0x0F));
}

// Ten bytes: start, four type nibbles, four code nibbles, end; type 16 becomes 00 01 00 00.
Bytes identityReply (unsigned type, unsigned code)
{
    Bytes bytes{0xF0};
    appendNibbles (bytes, type);
    appendNibbles (bytes, code);
    bytes.push_back (sysExEnd);
    return bytes;
}

// Cuts from the tail, so the end byte goes first: removing 2 from a 10-byte identity reply leaves
// the start byte and seven nibbles.
Bytes withoutLast (Bytes bytes, std::size_t count)
{
    bytes.resize (bytes.size() - count);
    return bytes;
}

// The message with extra bytes before its final byte.
Bytes padded (Bytes bytes, std::size_t count)
{
    // Inserting before the last element keeps 0xF7 as the final byte while lengthening the
    // message.
    bytes.insert (bytes.end() - 1, count, 0x55);
    return bytes;
}

// Replacing 0xF0 with another status byte makes the message no longer System Exclusive while
// keeping its length.
Bytes withStart (Bytes bytes, std::uint8_t first)
{
    bytes.front() = first;
    return bytes;
}

// Truncates to the first count bytes so that request headers can be compared.
Bytes firstBytes (Bytes bytes, std::size_t count)
{
    bytes.resize (count);
    return bytes;
}

// The older model's status message of the given length, carrying major.minor in the four bytes before its
// end.
Bytes legacyStatus (std::size_t size, unsigned major, unsigned minor)
{
    // For size 166 the version sits at indices 161 to 164; legacyStatus(166, 3, 1) puts 1, 0, 3, 0
    // there, which parses to 3 * 128 + 1 = 385 = 0x0181.
    Bytes bytes (size, 0x00);
    bytes.front() = 0xF0;
    bytes[size - 5] = static_cast<std::uint8_t> (minor & 0x0F);
    bytes[size - 4] = static_cast<std::uint8_t> (minor >> 4);
    bytes[size - 3] = static_cast<std::uint8_t> (major & 0x0F);
    bytes[size - 2] = static_cast<std::uint8_t> (major >> 4);
    bytes.back() = sysExEnd;
    return bytes;
}

// What an older firmware sends back for a command it does not know: too short to be any reply.
const Bytes refusal{0xF0, 0x00, 0x3B, 0x6C, 0x7F, sysExEnd};

// The answers of one device to the two identification requests; an empty list is silence.
struct DeviceScript
{
    // Answers to the identity request, delivered in order; an empty list means the device stays
    // silent to it.
    std::vector<Bytes> toIdentity;
    std::vector<Bytes> toLegacyStatus;
};

// MIDI ports with one scripted device behind them. Answers are delivered on an input thread of the fake's
// own, only while the input is started, the way JUCE's MIDI input thread delivers them. Stopping the input
// waits for the answers of one request to be delivered in full, so that a test sees all of them.
class FakeMidiPorts : public Kestrin::MidiPorts
{
public:
    // inputThread is declared last, so the locks, queue and flags it uses are all constructed
    // before the thread starts running.
    FakeMidiPorts() : inputThread ([this] { deliverAnswers(); }) {}

    // quitting is set under queueLock so the thread cannot miss the wakeup; batches still queued
    // at this point are never delivered.
    ~FakeMidiPorts() override
    {
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            quitting = true;
        }
        queueChanged.notify_all();
        inputThread.join();
    }

    // Devices are listed by name only; each name also serves as its identifier, so the failing
    // list matches on names.
    void plug (const std::vector<std::string>& outputNames, const std::vector<std::string>& inputNames)
    {
        outputs = devicesNamed (outputNames);
        inputs = devicesNamed (inputNames);
    }

    juce::Array<juce::MidiDeviceInfo> availableOutputs() override { return outputs; }
    juce::Array<juce::MidiDeviceInfo> availableInputs() override { return inputs; }

    // A failing name clears openOutputName, which is what sendNow checks before queueing answers.
    bool openOutput (const juce::String& identifier) override
    {
        openOutputName = failing.contains (identifier) ? juce::String() : identifier;
        return openOutputName.isNotEmpty();
    }

    // Taken under deliveryLock so that the callback is never swapped while the input thread is
    // calling it.
    bool openInput (const juce::String& identifier, juce::MidiInputCallback& newCallback) override
    {
        const std::lock_guard<std::mutex> lock (deliveryLock);
        const bool opens = !failing.contains (identifier);
        openInputName = opens ? identifier : juce::String();
        callback = opens ? &newCallback : nullptr;
        return opens;
    }

    void startInput() override { started = true; }

    // Clearing started first makes the input thread skip any answers still queued; the wait then
    // returns only once no batch is pending or in flight, so no callback runs after this returns.
    void stopInput() override
    {
        started = false;
        waitForDeliveries();
    }

    // Every request is recorded, but answers are queued only while an output is open; the tests
    // that expect sent to be empty therefore show that the link made no sendNow call at all.
    void sendNow (const juce::MidiMessage& message) override
    {
        const Bytes request (message.getRawData(), message.getRawData() + message.getRawDataSize());
        sent.push_back (request);
        if (openOutputName.isNotEmpty())
            enqueue (answersTo (request));
    }

    // Same stop-and-drain as stopInput, then the callback and port names are cleared under
    // deliveryLock so a later delivery finds no callback.
    void closeAll() override
    {
        started = false;
        waitForDeliveries();
        const std::lock_guard<std::mutex> lock (deliveryLock);
        callback = nullptr;
        openInputName = {};
        openOutputName = {};
    }

    // Lets a test check that identify leaves the input stopped once it returns.
    bool isInputStarted() const { return started; }

    DeviceScript device;
    juce::StringArray failing; // port names that fail to open
    std::vector<Bytes> sent;
    juce::String openOutputName;
    juce::String openInputName;

private:
    static juce::Array<juce::MidiDeviceInfo> devicesNamed (const std::vector<std::string>& names)
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        for (const auto& name : names)
            devices.add ({juce::String (name), juce::String (name)});
        return devices;
    }

    // Only the two identification requests get scripted answers; the restart request and arbitrary
    // sendSysEx payloads get none.
    std::vector<Bytes> answersTo (const Bytes& request) const
    {
        if (request == framed (MIDISysExComm::identityRequest))
            return device.toIdentity;
        if (request == framed (MIDISysExComm::legacyStatusRequest))
            return device.toLegacyStatus;
        return {};
    }

    // Nothing is queued for silence, so a later waitForDeliveries returns at once.
    void enqueue (std::vector<Bytes> answers)
    {
        if (answers.empty())
            return;
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            pending.push_back (std::move (answers));
        }
        queueChanged.notify_all();
    }

    // Waits on both conditions because a batch taken off the queue is still being delivered until
    // delivering goes back to false.
    void waitForDeliveries()
    {
        std::unique_lock<std::mutex> lock (queueLock);
        queueChanged.wait (lock, [this] { return pending.empty() && !delivering; });
    }

    // The lock is released around deliver so that enqueue and waiters are not blocked during
    // callbacks; delivering keeps waiters parked until the batch is done, and the notify wakes
    // them.
    void deliverAnswers()
    {
        std::unique_lock<std::mutex> lock (queueLock);
        for (;;)
        {
            queueChanged.wait (lock, [this] { return quitting || !pending.empty(); });
            if (quitting)
                return;
            const auto answers = std::move (pending.front());
            pending.pop_front();
            delivering = true;
            lock.unlock();
            deliver (answers);
            lock.lock();
            delivering = false;
            queueChanged.notify_all();
        }
    }

    // started is checked before each answer, so stopping the input part-way through a batch drops
    // the rest of that batch.
    void deliver (const std::vector<Bytes>& answers)
    {
        const std::lock_guard<std::mutex> lock (deliveryLock);
        for (const auto& answer : answers)
            if (started && callback != nullptr)
                callback->handleIncomingMidiMessage (nullptr,
                                                     juce::MidiMessage (answer.data(), (int)answer.size()));
    }

    juce::Array<juce::MidiDeviceInfo> outputs;
    juce::Array<juce::MidiDeviceInfo> inputs;
    // Atomic because the test thread writes it and the input thread reads it without holding
    // either lock.
    std::atomic<bool> started{false};

    std::mutex deliveryLock;
    juce::MidiInputCallback* callback = nullptr;

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<std::vector<Bytes>> pending;
    // Guarded by queueLock, together with pending and quitting.
    bool delivering = false;
    bool quitting = false;
    std::thread inputThread;
};

class MidiSysExTest : public ::testing::Test
{
protected:
    // Only for the tests of a device that stays silent: the answers of every other device come at once.
    static constexpr int shortAnswerWaitMs = 40;

    // The link takes ownership of the fake; ports is a borrowed pointer that is valid only for as
    // long as link holds it.
    void makeLink (int answerWaitMs = MIDISysExComm::defaultAnswerWaitMs)
    {
        auto fake = std::make_unique<FakeMidiPorts>();
        ports = fake.get();
        link = std::make_unique<MIDISysExComm> (std::move (fake), answerWaitMs);
    }

    // One device whose output and input carry the given name.
    bool openDevice (const std::string& portName, const DeviceScript& script)
    {
        ports->plug ({portName}, {portName});
        ports->device = script;
        return link->open();
    }

    FakeMidiPorts* ports = nullptr;
    std::unique_ptr<MIDISysExComm> link;
};

// ---------------------------------------------------------------------------------------------------------
// Reply parsing

struct IdentityCase
{
    const char* name;
    Bytes message;
    std::optional<IdentityReply> expected;
};

TEST (SysExReplyTest, IdentityRepliesAreReadOrRejected)
{
    // Index 8 holds the highest nibble of the code, the last byte before 0xF7.
    const auto withLastNibble = [] (std::uint8_t value)
    {
        auto bytes = identityReply (16, 0x0305);
        bytes[8] = value;
        return bytes;
    };
    // Unknown types (5) and a type with a bit above the low nibbles (0x1010) both read as type 0.
    // The 0x7F case shows that each byte contributes only its low four bits, so the code becomes
    // 0x0305 | 0xF000. Padding before the end is accepted until the length exceeds maxReplyBytes.
    const IdentityCase cases[] = {
        {"Pulz II release", identityReply (16, 0x8305), IdentityReply{16, 0x8305}},
        {"Quartavel beta", identityReply (1, 0x4181), IdentityReply{1, 0x4181}},
        {"unknown type reads as 0", identityReply (5, 0x0101), IdentityReply{0, 0x0101}},
        {"type with a high nibble", identityReply (0x1010, 0x0101), IdentityReply{0, 0x0101}},
        {"code kept to 16 bits", withLastNibble (0x7F), IdentityReply{16, 0x0305 | 0xF000}},
        {"extra bytes before the end", padded (identityReply (16, 0x8305), 3), IdentityReply{16, 0x8305}},
        {"7 bytes before the end", withoutLast (identityReply (16, 0x8305), 2), std::nullopt},
        {"not System Exclusive", withStart (identityReply (16, 0x8305), 0x90), std::nullopt},
        {"start byte alone", Bytes{0xF0}, std::nullopt},
        {"empty", Bytes{}, std::nullopt},
        {"longer than any reply", padded (identityReply (16, 0x8305), Kestrin::SysExReply::maxReplyBytes),
         std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reply = Kestrin::SysExReply::parseIdentity (c.message.data(), c.message.size());
        ASSERT_EQ (reply.has_value(), c.expected.has_value());
        if (reply)
        {
            EXPECT_EQ (reply->deviceType, c.expected->deviceType);
            EXPECT_EQ (reply->firmwareCode, c.expected->firmwareCode);
        }
    }
}

struct LegacyCase
{
    const char* name;
    Bytes message;
    std::optional<std::uint16_t> expected;
};

TEST (SysExReplyTest, OlderStatusRepliesAreReadOrRejected)
{
    // Writes the four version bytes of a 166-byte status, indices 161 to 164, directly.
    const auto withVersionBytes = [] (std::uint8_t b5, std::uint8_t b4, std::uint8_t b3, std::uint8_t b2)
    {
        auto bytes = legacyStatus (166, 0, 0);
        bytes[161] = b5;
        bytes[162] = b4;
        bytes[163] = b3;
        bytes[164] = b2;
        return bytes;
    };
    // Only the sizes 166, 226 and the long form are accepted; 165, 167, 200 and 225 are refused.
    // In the mask row, 0x0F and 0x0F make 0xFF, kept to 7 bits as 0x7F. In the OR row, 0x02 << 4 =
    // 0x20 is ORed with 0x15, giving 1 * 128 + 0x35.
    const LegacyCase cases[] = {
        {"166 bytes, 3.1", legacyStatus (166, 3, 1), std::uint16_t{3 * 128 + 1}},
        {"226 bytes, 37.58", legacyStatus (226, 37, 58), std::uint16_t{37 * 128 + 58}},
        {"long form, 2.9", legacyStatus (1000, 2, 9), std::uint16_t{2 * 128 + 9}},
        {"masks keep 7-bit major and 3 high minor bits", withVersionBytes (0x7F, 0x7F, 0x0F, 0x0F),
         std::uint16_t{0x7F * 128 + 0x7F}},
        {"minor low byte above a nibble is ORed", withVersionBytes (0x15, 0x02, 0x01, 0x00),
         std::uint16_t{1 * 128 + (0x20 | 0x15)}},
        {"165 bytes", legacyStatus (165, 3, 1), std::nullopt},
        {"167 bytes", legacyStatus (167, 3, 1), std::nullopt},
        {"200 bytes", legacyStatus (200, 3, 1), std::nullopt},
        {"225 bytes", legacyStatus (225, 3, 1), std::nullopt},
        {"not System Exclusive", withStart (legacyStatus (166, 3, 1), midiClock), std::nullopt},
        {"longer than any reply", legacyStatus (Kestrin::SysExReply::maxReplyBytes + 1, 3, 1), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Comparing whole optionals checks both that a value is present and what it is.
        EXPECT_EQ (Kestrin::SysExReply::parseLegacyStatus (c.message.data(), c.message.size()), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Finding and opening the ports

struct OpenCase
{
    const char* name;
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    std::vector<std::string> failing;
    bool opens;
    const char* openOutput;
    const char* openInput;
    // How many outputs the link counted as its model's; the failing-output row shows that an
    // output that fails to open is not counted.
    int matchingOutputs;
    // 1 or 16 according to the prefix of the opened ports, and 0 when none open.
    int portDeviceType;
};

TEST_F (MidiSysExTest, OpenFindsThePortsOfOneDeviceByName)
{
    // Prefixes match in any case, but a bare "Pulz" does not. The type-1 model's ports win even
    // when listed second, the first of two same-model devices wins, and a port that fails to open
    // is passed over for the next one. An output with only another model's input opens the output
    // but fails overall.
    const OpenCase cases[] = {
        {"first prefix in capitals with further words",
         {"QUARTAVEL MIDI 1"},
         {"QUARTAVEL MIDI 1"},
         {},
         true,
         "QUARTAVEL MIDI 1",
         "QUARTAVEL MIDI 1",
         1,
         1},
        {"second prefix in lower case", {"pulz ii"}, {"pulz ii"}, {}, true, "pulz ii", "pulz ii", 1, 16},
        {"Pulz alone", {"Pulz"}, {"Pulz"}, {}, false, "", "", 0, 0},
        {"no device", {"Midi Through Port-0"}, {"Midi Through Port-0"}, {}, false, "", "", 0, 0},
        {"two devices: the Quartavel first",
         {"Pulz II", "Quartavel"},
         {"Pulz II", "Quartavel"},
         {},
         true,
         "Quartavel",
         "Quartavel",
         2,
         1},
        {"two Pulz II",
         {"Pulz II A", "Pulz II B"},
         {"Pulz II A", "Pulz II B"},
         {},
         true,
         "Pulz II A",
         "Pulz II A",
         2,
         16},
        {"an output that fails is skipped",
         {"Pulz II A", "Pulz II B"},
         {"Pulz II B"},
         {"Pulz II A"},
         true,
         "Pulz II B",
         "Pulz II B",
         1,
         16},
        {"only the other model's input", {"Pulz II"}, {"Quartavel", "Synth"}, {}, false, "Pulz II", "", 1, 0},
        {"an input that fails is skipped",
         {"Quartavel"},
         {"Quartavel 1", "Quartavel 2"},
         {"Quartavel 1"},
         true,
         "Quartavel",
         "Quartavel 2",
         1,
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh fake and link per row, so no state carries over from earlier rows.
        makeLink();
        ports->plug (c.outputs, c.inputs);
        for (const auto& name : c.failing)
            ports->failing.add (name);

        EXPECT_EQ (link->open(), c.opens);
        EXPECT_EQ (link->arePortsOpen(), c.opens);
        EXPECT_EQ (ports->openOutputName, juce::String (c.openOutput));
        EXPECT_EQ (ports->openInputName, juce::String (c.openInput));
        EXPECT_EQ (link->getMatchingOutputs(), c.matchingOutputs);
        EXPECT_EQ (link->getPortDeviceType(), c.portDeviceType);
    }
}

// After the ports vanish, open() drops the earlier connection and its counts rather than keeping
// them.
TEST_F (MidiSysExTest, OpenStartsAfreshFromTheCurrentPorts)
{
    makeLink();
    ASSERT_TRUE (openDevice ("Pulz II", {}));

    ports->plug ({}, {});
    EXPECT_FALSE (link->open());
    EXPECT_FALSE (link->arePortsOpen());
    EXPECT_EQ (link->getMatchingOutputs(), 0);
    EXPECT_EQ (ports->openOutputName, juce::String());
    EXPECT_EQ (ports->openInputName, juce::String());
}

// ---------------------------------------------------------------------------------------------------------
// Requests

TEST_F (MidiSysExTest, RequestsAreFramedAndSentOnlyOverOpenPorts)
{
    // Before any successful open, neither call reaches the fake.
    makeLink();
    const std::array<std::uint8_t, 2> payload{0x12, 0x34};
    link->sendSysEx (payload.data(), (int)payload.size());
    link->restartToBootloader();
    EXPECT_TRUE (ports->sent.empty());

    // An output without an input of its model does not count as open ports.
    ports->plug ({"Pulz II"}, {});
    ASSERT_FALSE (link->open());
    link->restartToBootloader();
    EXPECT_TRUE (ports->sent.empty());

    ASSERT_TRUE (openDevice ("Pulz II", {}));
    link->sendSysEx (payload.data(), (int)payload.size());
    link->restartToBootloader();
    const Bytes restart = framed (MIDISysExComm::restartToBootloaderRequest);
    // sendSysEx adds the 0xF0 and 0xF7 around its payload, and requests go out in call order.
    EXPECT_EQ (ports->sent, (std::vector<Bytes>{{0xF0, 0x12, 0x34, sysExEnd}, restart}));
    // The restart and identity requests share these first four bytes.
    const Bytes manufacturer{0xF0, 0x00, 0x3B, 0x6C};
    EXPECT_EQ (firstBytes (restart, 4), manufacturer);
    EXPECT_EQ (firstBytes (framed (MIDISysExComm::identityRequest), 4), manufacturer);
}

// ---------------------------------------------------------------------------------------------------------
// Identification

struct IdentifyCase
{
    const char* name;
    const char* portName;
    DeviceScript device;
    bool identifies;
    int deviceType;
    std::uint16_t firmwareCode;
    bool legacy;
    // Counts both identification requests sent, showing whether the older status request was
    // tried.
    std::size_t requestsSent;
};

TEST_F (MidiSysExTest, IdentifyAcceptsOnlyAReplyThatFitsThePorts)
{
    // The start byte and seven nibbles, one byte short of an identity reply.
    const Bytes sevenNibbles = withoutLast (identityReply (16, 0x8305), 2);
    const Bytes tooLong = legacyStatus (Kestrin::SysExReply::maxReplyBytes + 1, 9, 9);
    // Behind ports of the type-16 model, only a type-16 reply or the type-1 code 0x0181 is
    // accepted, and the status request is never sent. Behind ports of the type-1 model, any reply
    // without type 1, including a type-16 one, falls back to the status request and marks the
    // result legacy. MIDI clock bytes around a reply are skipped, and an oversized message after a
    // good status does not spoil it.
    const IdentifyCase cases[] = {
        {"Pulz II", "Pulz II", {{identityReply (16, 0x8305)}, {}}, true, 16, 0x8305, false, 1},
        {"Quartavel with a current firmware",
         "Quartavel",
         {{identityReply (1, 0x0205)}, {}},
         true,
         1,
         0x0205,
         false,
         1},
        {"Quartavel 3.1 behind Pulz II ports",
         "Pulz II",
         {{identityReply (1, 0x0181)}, {}},
         true,
         1,
         0x0181,
         false,
         1},
        {"other Quartavel behind Pulz II ports",
         "Pulz II",
         {{identityReply (1, 0x0182)}, {legacyStatus (166, 3, 1)}},
         false,
         0,
         0,
         false,
         1},
        {"unknown type on Pulz II ports",
         "Pulz II",
         {{identityReply (5, 0x8305)}, {}},
         false,
         0,
         0,
         false,
         1},
        {"7 nibble bytes on Pulz II ports",
         "Pulz II",
         {{sevenNibbles}, {legacyStatus (166, 3, 1)}},
         false,
         0,
         0,
         false,
         1},
        {"older Quartavel, 166 bytes",
         "Quartavel",
         {{refusal}, {legacyStatus (166, 3, 1)}},
         true,
         1,
         0x0181,
         true,
         2},
        {"older Quartavel, long status",
         "Quartavel",
         {{refusal}, {legacyStatus (240, 2, 12)}},
         true,
         1,
         2 * 128 + 12,
         true,
         2},
        {"older Quartavel, 200 bytes",
         "Quartavel",
         {{refusal}, {legacyStatus (200, 3, 1)}},
         false,
         0,
         0,
         false,
         2},
        {"Pulz II reply on Quartavel ports",
         "Quartavel",
         {{identityReply (16, 0x8305)}, {legacyStatus (166, 3, 1)}},
         true,
         1,
         0x0181,
         true,
         2},
        {"MIDI clock around the reply",
         "Pulz II",
         {{{midiClock}, identityReply (16, 0x8306), {midiClock}}, {}},
         true,
         16,
         0x8306,
         false,
         1},
        {"oversized message after the status",
         "Quartavel",
         {{refusal}, {legacyStatus (166, 3, 1), tooLong}},
         true,
         1,
         0x0181,
         true,
         2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeLink();
        ASSERT_TRUE (openDevice (c.portName, c.device));

        std::uint16_t firmwareCode = 0;
        int deviceType = 0;
        EXPECT_EQ (link->identify (firmwareCode, deviceType), c.identifies);
        EXPECT_EQ (link->isIdentified(), c.identifies);
        EXPECT_EQ (deviceType, c.deviceType);
        EXPECT_EQ (firmwareCode, c.firmwareCode);
        EXPECT_EQ (link->isLegacy(), c.legacy);
        EXPECT_EQ (ports->sent.size(), c.requestsSent);
        // Identification stops the input again before returning, whatever its outcome.
        EXPECT_FALSE (ports->isInputStarted());
    }
}

TEST_F (MidiSysExTest, RequestsAreTheIdentityRequestThenTheOlderStatusRequest)
{
    makeLink();
    ASSERT_TRUE (openDevice ("Quartavel", {{refusal}, {legacyStatus (166, 3, 1)}}));
    std::uint16_t firmwareCode = 0;
    int deviceType = 0;
    ASSERT_TRUE (link->identify (firmwareCode, deviceType));
    EXPECT_EQ (ports->sent, (std::vector<Bytes>{framed (MIDISysExComm::identityRequest),
                                                framed (MIDISysExComm::legacyStatusRequest)}));
}

TEST_F (MidiSysExTest, EachIdentificationDescribesOnlyItself)
{
    makeLink();
    ASSERT_TRUE (openDevice ("Quartavel", {{refusal}, {legacyStatus (166, 3, 1)}}));
    std::uint16_t firmwareCode = 0;
    int deviceType = 0;
    ASSERT_TRUE (link->identify (firmwareCode, deviceType));
    ASSERT_TRUE (link->isLegacy());

    // Refusals to both requests make the second call fail and clear the identified and legacy
    // flags that the first call left.
    ports->device = {{refusal}, {refusal}};
    EXPECT_FALSE (link->identify (firmwareCode, deviceType));
    EXPECT_FALSE (link->isIdentified());
    EXPECT_FALSE (link->isLegacy());

    ports->device = {{identityReply (1, 0x0205)}, {}};
    EXPECT_TRUE (link->identify (firmwareCode, deviceType));
    EXPECT_FALSE (link->isLegacy());
    EXPECT_EQ (firmwareCode, 0x0205);
}

TEST_F (MidiSysExTest, IdentifyWithoutOpenPortsSendsNothing)
{
    makeLink();
    // An output without its model's input does not open, so identify has no ports to send on.
    ports->plug ({"Pulz II"}, {});
    link->open();
    std::uint16_t firmwareCode = 0;
    int deviceType = 0;
    EXPECT_FALSE (link->identify (firmwareCode, deviceType));
    EXPECT_TRUE (ports->sent.empty());
}

// With no answers, both requests wait the full 40 ms each, so the call takes at least 80 ms.
// Finishing within the default wait shows the constructor's wait value is the one in use.
TEST_F (MidiSysExTest, ASilentQuartavelIsAskedTwiceAndEachWaitIsBounded)
{
    makeLink (shortAnswerWaitMs);
    ASSERT_TRUE (openDevice ("Quartavel", {}));

    std::uint16_t firmwareCode = 0;
    int deviceType = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (link->identify (firmwareCode, deviceType));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ (ports->sent.size(), 2u);
    EXPECT_GE (elapsed, std::chrono::milliseconds (2 * shortAnswerWaitMs));
    EXPECT_LT (elapsed, std::chrono::milliseconds (MIDISysExComm::defaultAnswerWaitMs));
}

TEST (MidiSysExSystemPortsTest, WithoutADeviceNothingOpens)
{
    // Real ports vary from machine to machine, so the test runs only when no output carries either
    // model prefix.
    for (const auto& output : juce::MidiOutput::getAvailableDevices())
        if (output.name.startsWithIgnoreCase ("Quartavel") || output.name.startsWithIgnoreCase ("Pulz II"))
            GTEST_SKIP() << "a device is connected";

    // Constructed without a fake, so it looks at the system's MIDI ports.
    MIDISysExComm link;
    EXPECT_FALSE (link.open());
    EXPECT_EQ (link.getMatchingOutputs(), 0);
}

} // namespace
