/*
 * Tests that the main component's click preview opens an audio output only while previewing, plays
 * the displayed click once on both channels at the length its sample count gives at the device
 * rate, and closes the output on stop, on a repeated press, on window close, on page or sound
 * changes and on apply. A fake device type is installed into the component's audio device manager.
 * The device it creates runs the manager's callback on its own thread and appends every block to a
 * shared Recording, with one session per open. Tests poll that recording from the message thread
 * through its locked copy. findClick locates the click as the run of samples above half its
 * constant level.
 */
#include "MainComponentTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

using namespace PulzConfig;
using Kestrin::AudioClickProcessor;
using TestSupport::findAlert;
using TestSupport::pressAlertButton;
using TestSupport::pumpUntil;

namespace
{
// Title of the alert the component shows when a preview is pressed and no output device exists.
const juce::String unavailableTitle = "Audio output unavailable";
static constexpr int blockSize = 256;
static constexpr int outputChannels = 2;
static constexpr float clickLevel = 0.5f;
// Samples above half the click's level belong to the click; the resampler's filter smears its edges evenly.
static constexpr float halfLevel = clickLevel / 2.0f;
// Allowed difference, in samples, between the measured click span and clickLengthAt, because the
// resampler's filter blurs each edge.
static constexpr int edgeTolerance = 2;
// Bounds on waiting for the fake device's own thread; a passing run needs a small fraction of them.
static constexpr int audioWaitMs = 20000;
static constexpr int deviceStopWaitMs = 10000;
// Per-session cap on recorded samples per channel, so a device left running cannot grow memory
// without bound; 4 × 1024 × 1024 = 4194304 samples is about 87 s at 48 kHz.
static constexpr size_t maxRecordedSamples = 4 * 1024 * 1024;

// What the fake output device played, one entry per time it was opened. Shared between the test and the
// device's thread.
struct Recording
{
    // closed is set only by FakeOutputDevice::close, so tests can tell whether the output opened
    // for this session was shut.
    struct Session
    {
        std::vector<float> left, right;
        bool closed = false;
    };

    // Returns a snapshot taken under the lock, so a test can inspect the sessions while the device
    // thread keeps appending to them.
    std::vector<Session> copy()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return sessions;
    }

    std::mutex mutex;
    std::vector<Session> sessions;
};

// An output device that runs the manager's callback on its own thread, as a sound card's driver would, and
// records every block.
class FakeOutputDevice final : public juce::AudioIODevice, private juce::Thread
{
public:
    // rate is the only sample rate the device offers and reports, and r is shared with the fake
    // type and the test.
    FakeOutputDevice (double rate, std::shared_ptr<Recording> r)
        : juce::AudioIODevice ("Fake output", "Fake"), juce::Thread ("Fake audio"), sampleRate (rate),
          recording (std::move (r))
    {
    }
    // close stops the thread first, so run no longer uses the callback once the device is
    // destroyed.
    ~FakeOutputDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {sampleRate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {blockSize}; }
    int getDefaultBufferSize() override { return blockSize; }

    // Each open starts a new session, so sessions count the opens; the requested channels, rate
    // and buffer size are ignored, and the empty error string reports success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        const std::lock_guard<std::mutex> lock (recording->mutex);
        recording->sessions.emplace_back();
        opened = true;
        return {};
    }

    // Stopping first ensures the thread no longer records into the session being marked. Closing a
    // device that is not open leaves the sessions untouched, so the destructor's close after an
    // explicit close changes nothing.
    void close() override
    {
        stop();
        if (!opened)
            return;
        opened = false;
        const std::lock_guard<std::mutex> lock (recording->mutex);
        recording->sessions.back().closed = true;
    }

    bool isOpen() override { return opened; }

    // A null callback, or a second start while one is running, is ignored. audioDeviceAboutToStart
    // runs before the callback is stored and the thread starts, so the callback is prepared before
    // its first block.
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || callback != nullptr)
            return;
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
        startThread();
    }

    // Waits for run to leave its loop before telling the callback it stopped, so no block is
    // rendered after audioDeviceStopped.
    void stop() override
    {
        if (callback == nullptr)
            return;
        stopThread (deviceStopWaitMs);
        callback->audioDeviceStopped();
        callback = nullptr;
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    // Bits 0 and 1 are set, meaning both output channels are active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    // Renders a block, records it, then waits about 1 ms instead of a block's real duration (256
    // samples is about 5.3 ms at 48 kHz), so playback runs faster than real time.
    void run() override
    {
        juce::AudioBuffer<float> block (outputChannels, blockSize);
        while (!threadShouldExit())
        {
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, block.getArrayOfWritePointers(),
                                                        outputChannels, blockSize, {});
            record (block);
            wait (1);
        }
    }

    // Appends to the newest session, which is the one the current open created. Once the left
    // channel reaches maxRecordedSamples, further blocks are dropped from both channels, so left
    // and right stay the same length.
    void record (const juce::AudioBuffer<float>& block)
    {
        const std::lock_guard<std::mutex> lock (recording->mutex);
        auto& session = recording->sessions.back();
        if (session.left.size() >= maxRecordedSamples)
            return;
        session.left.insert (session.left.end(), block.getReadPointer (0),
                             block.getReadPointer (0) + blockSize);
        session.right.insert (session.right.end(), block.getReadPointer (1),
                              block.getReadPointer (1) + blockSize);
    }

    const double sampleRate;
    std::shared_ptr<Recording> recording;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool opened = false;
};

// The computer's audio outputs as the test wants them: none, or one device at a given rate.
class FakeOutputType final : public juce::AudioIODeviceType
{
public:
    // With present false, the type lists no output and creates no device, which models a computer
    // without audio output.
    FakeOutputType (bool present, double rate, std::shared_ptr<Recording> r)
        : juce::AudioIODeviceType ("Fake"), hasDevice (present), sampleRate (rate), recording (std::move (r))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        if (wantInputNames || !hasDevice)
            return {};
        return {"Fake output"};
    }
    // -1 means there is no default device.
    int getDefaultDeviceIndex (bool forInput) const override { return forInput || !hasDevice ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && !asInput && hasDevice ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // Only the single name this type lists yields a device, and it shares this type's rate and
    // recording.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return hasDevice && outputName == "Fake output" ? new FakeOutputDevice (sampleRate, recording)
                                                        : nullptr;
    }

private:
    const bool hasDevice;
    const double sampleRate;
    std::shared_ptr<Recording> recording;
};

// Where the click is in a recorded channel: the first and one past the last sample above half its level.
struct ClickSpan
{
    size_t begin = 0, end = 0;
    size_t length() const { return end - begin; }
};

// span.end of 0 means nothing was found yet, because a found sample sets end to at least 1. Dips
// below halfLevel inside the click are counted as part of it. A silent or empty channel returns
// {0, 0}.
ClickSpan findClick (const std::vector<float>& channel)
{
    ClickSpan span;
    for (size_t i = 0; i < channel.size(); ++i)
        if (channel[i] > halfLevel)
        {
            if (span.end == 0)
                span.begin = i;
            span.end = i + 1;
        }
    return span;
}

// The number of output samples that one click lasts at the given device rate.
double clickLengthAt (double rate)
{
    // The click's fixed sample count is resampled from its own rate, so a device running at twice
    // clickSampleRate plays twice sampleCount samples.
    return AudioClickProcessor::sampleCount * rate / AudioClickProcessor::clickSampleRate;
}

// Every raw sample is 0.5 × 32768 = 16384, half of 16-bit full scale, so the whole click is flat
// and its recorded level is easy to threshold.
std::shared_ptr<AudioClickProcessor> constantClick()
{
    AudioClickProcessor::Samples samples;
    samples.fill ((std::int16_t) (clickLevel * 32768.0f));
    auto click = std::make_shared<AudioClickProcessor>();
    click->setRaw (samples);
    return click;
}

class ClickPreviewTest : public ::testing::Test, public MainComponentFixture
{
protected:
    // Each test gets a freshly created main component from the fixture.
    void SetUp() override { create(); }

    // Registers the fake type with the component's own audio device manager; a test that needs
    // another rate must install it into a freshly created component.
    void installOutput (bool present, double rate = 48000.0)
    {
        access->audioDeviceManager().addAudioDeviceType (
            std::make_unique<FakeOutputType> (present, rate, recording));
    }

    // Waits until the given session holds the whole click and as much silence again after it.
    bool playedWholeClick (size_t session, double rate)
    {
        // pumpUntil keeps the message loop running while the device thread records. The check
        // passes once the session exists, contains the click, and extends past the click's start
        // by twice its length, so both the click and an equal stretch of silence after it are
        // recorded.
        return pumpUntil (
            [&]
            {
                const auto sessions = recording->copy();
                if (sessions.size() <= session)
                    return false;
                const auto span = findClick (sessions[session].left);
                return span.end != 0 &&
                       sessions[session].left.size() > span.begin + 2 * (size_t)clickLengthAt (rate);
            },
            audioWaitMs);
    }

    // Left must equal right sample for sample, and the click length must be within edgeTolerance
    // of the expected value. Every sample from one block after the click's end onward must be near
    // zero, which allows one block for the filter's tail; ASSERT_LT stops at the first loud sample
    // instead of reporting thousands.
    void expectOneClick (const Recording::Session& session, double rate)
    {
        EXPECT_EQ (session.left, session.right) << "the mono click plays on both channels";
        const auto span = findClick (session.left);
        EXPECT_NEAR ((double)span.length(), clickLengthAt (rate), edgeTolerance);
        // Once: nothing but the filter's fading tail after the click.
        for (size_t i = span.end + blockSize; i < session.left.size(); ++i)
            ASSERT_LT (std::abs (session.left[i]), 1.0e-3f) << "sample " << i;
    }

    // Closed means both the component's own preview flag is off and the manager holds no current
    // device.
    bool outputClosed()
    {
        return !access->previewAudioOpen() && access->audioDeviceManager().getCurrentAudioDevice() == nullptr;
    }

    // Replaced by the rate test before each create, so the newly installed type records into a
    // fresh object and session 0 belongs to that rate.
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
};
} // namespace

// Installing an output alone must not open it or record a session.
TEST_F (ClickPreviewTest, NoAudioDeviceIsOpenUntilAPreviewStarts)
{
    installOutput (true);
    EXPECT_TRUE (outputClosed());
    EXPECT_TRUE (recording->copy().empty());
}

TEST_F (ClickPreviewTest, WithoutAShownSoundNothingHappens)
{
    installOutput (true);
    // No sound has been set as displayed, so the press must neither open the output nor show the
    // unavailable alert.
    main->startPreview();
    TestSupport::pump();
    EXPECT_TRUE (outputClosed());
    EXPECT_TRUE (recording->copy().empty());
    EXPECT_EQ (findAlert (unavailableTitle), nullptr);
}

TEST_F (ClickPreviewTest, WithoutAnOutputDeviceEveryPressExplainsAndNothingOpens)
{
    installOutput (false);
    access->setDisplayedSound (constantClick());
    // Two presses check that the alert appears on each press, not only on the first.
    for (int press = 0; press < 2; ++press)
    {
        main->startPreview();
        EXPECT_FALSE (access->previewAudioOpen());
        ASSERT_TRUE (pumpUntil ([] { return findAlert (unavailableTitle) != nullptr; })) << "press " << press;
        // The accessible description carries the title, then the message.
        EXPECT_TRUE (
            findAlert (unavailableTitle)->getDescription().endsWith ("No audio output device was found."));
        ASSERT_TRUE (pressAlertButton (unavailableTitle, "OK"));
    }
    // A total length of 0 shows that no failed press left a source loaded.
    EXPECT_EQ (access->audioTransport().getTotalLength(), 0) << "no source is waiting in the transport";
}

TEST_F (ClickPreviewTest, PlaysTheClickOnceOnBothChannelsForItsOwnDurationAtAnyDeviceRate)
{
    // Each rate needs a fresh component and recording, since the fake type is added to that
    // component's manager and session indexes must restart at 0.
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        recording = std::make_shared<Recording>();
        destroy();
        create();
        installOutput (true, rate);
        access->setDisplayedSound (constantClick());

        main->startPreview();
        EXPECT_TRUE (access->previewAudioOpen());
        ASSERT_TRUE (playedWholeClick (0, rate));
        EXPECT_TRUE (access->previewAudioOpen()) << "the output stays open after the click";

        main->stopPreview();
        EXPECT_TRUE (outputClosed());
        const auto sessions = recording->copy();
        ASSERT_EQ (sessions.size(), 1u);
        EXPECT_TRUE (sessions[0].closed);
        expectOneClick (sessions[0], rate);
    }
}

TEST_F (ClickPreviewTest, PressingAgainReopensTheOutputAndPlaysFromTheStart)
{
    installOutput (true);
    access->setDisplayedSound (constantClick());
    main->startPreview();
    // Waits only until the click has begun, so the second press can land while the first click is
    // still playing.
    ASSERT_TRUE (pumpUntil ([this] { return findClick (recording->copy()[0].left).end != 0; }, audioWaitMs));

    // The second press must close session 0 and open session 1, whose click must start from its
    // beginning.
    main->startPreview(); // while the first click may still play
    ASSERT_TRUE (playedWholeClick (1, 48000.0));
    const auto sessions = recording->copy();
    ASSERT_EQ (sessions.size(), 2u);
    EXPECT_TRUE (sessions[0].closed);
    EXPECT_FALSE (sessions[1].closed);
    expectOneClick (sessions[1], 48000.0);

    main->stopPreview();
    main->stopPreview(); // stopping a stopped preview changes nothing
    EXPECT_TRUE (outputClosed());
    EXPECT_EQ (recording->copy().size(), 2u);
    EXPECT_EQ (access->audioTransport().getTotalLength(), 0) << "the transport no longer holds the source";
}

TEST_F (ClickPreviewTest, ClosingTheWindowWhilePlayingClosesTheOutput)
{
    installOutput (true);
    access->setDisplayedSound (constantClick());
    main->startPreview();
    ASSERT_TRUE (pumpUntil ([this] { return findClick (recording->copy()[0].left).end != 0; }, audioWaitMs));

    // Destroying the main component must close the device that is playing.
    destroy();
    const auto sessions = recording->copy();
    ASSERT_EQ (sessions.size(), 1u);
    EXPECT_TRUE (sessions[0].closed);
}

TEST_F (ClickPreviewTest, SwitchingTheSubPageOrResettingSoundsOrDiscardingTheLocalSoundStopsThePreview)
{
    installOutput (true);
    // A successful result passed to onResetFinished, as if every custom sound had been deleted.
    WriteResult soundsDeleted;
    soundsDeleted.ok = true;
    // Each action is run in order against a newly started preview and must leave the output
    // closed.
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"Custom sounds", [this] { main->setCustomSoundMode (true); }},
        {"Click settings", [this] { main->setCustomSoundMode (false); }},
        {"Delete all custom sounds", [&] { main->onResetFinished (soundsDeleted, true); }},
        {"discard the local sound", [this] { main->discardLocalSound(); }},
    };
    for (const auto& [name, action] : stops)
    {
        SCOPED_TRACE (name);
        access->setDisplayedSound (constantClick()); // a step before may have shown an emptied slot
        main->startPreview();
        ASSERT_TRUE (access->previewAudioOpen());
        action();
        EXPECT_TRUE (outputClosed());
        // back() is the session opened by this iteration's startPreview.
        EXPECT_TRUE (recording->copy().back().closed);
    }
}

// This test uses its own fixture object because the simulated device must be plugged in before
// create.
TEST (ClickPreviewApply, StartingApplyChangesStopsThePreview)
{
    MainComponentFixture fixture;
    UsbSim::plugNormal (UsbSim::pulzII());
    fixture.create();
    ASSERT_TRUE (fixture.finishPoll());
    ASSERT_TRUE (fixture.finishBusy()); // the first connection loads the device

    auto recording = std::make_shared<Recording>();
    fixture.access->audioDeviceManager().addAudioDeviceType (
        std::make_unique<FakeOutputType> (true, 48000.0, recording));
    fixture.access->setDisplayedSound (constantClick());
    fixture.main->startPreview();
    ASSERT_TRUE (fixture.access->previewAudioOpen());

    // Any draft change gives applyChanges something to write, which makes the component busy.
    fixture.main->setDraftValue (Param::tempo, 0x6478);
    fixture.main->applyChanges();
    EXPECT_TRUE (fixture.main->isBusy());
    EXPECT_FALSE (fixture.access->previewAudioOpen());
    EXPECT_TRUE (recording->copy().back().closed);
    // Lets the apply finish before the fixture is destroyed.
    ASSERT_TRUE (fixture.finishBusy());
}
