/*
 * Checks prepareSound, which takes a file, a trim confirmation and ClickOptions. It returns a
 * result with needsTrim, the echoed confirmation, any error text and a processor. It also checks
 * prepareSoundJob, which runs the same work on a ConfigWorker and hands the result to a callback
 * on the message thread. A file longer than one click at the chosen rate needs trimming. Without
 * confirmation such a file is left unprocessed, with silent samples and no error; with
 * confirmation its start is kept. Unusable files still get a non-null processor that is not ok,
 * and the result carries that processor's message.
 */
#include "sound/SoundTestSupport.h"

#include "device/ConfigWorker.h"
#include "sound/PrepareSoundJob.h"

#include <juce_events/juce_events.h>

#include <filesystem>
#include <optional>

using namespace PulzConfig;
using namespace PulzConfig::SoundTest;
using Kestrin::ClickOptions;

namespace
{
static constexpr ClickOptions noOptions{false, false, false, false};
static constexpr int floatBits = 32;
// Upper bound for waiting on the worker and the message loop; a passing test never waits this long.
static constexpr int resultTimeoutMs = 10000;

class PrepareSoundTest : public AudioFilesTest
{
protected:
    juce::File level (int length, double rate = cdRate, float value = 0.25f)
    {
        // Named by length and rate, so each case writes its own file; the default 0.25 level
        // becomes 8192 in the click.
        return write (juce::String (length) + "-" + juce::String (rate) + ".wav", Format::wav, rate,
                      {constant (length, value)}, floatBits);
    }
};
} // namespace

TEST_F (PrepareSoundTest, TrimIsNeededOnlyBeyondOneClickAtTheChosenRate)
{
    // Each pair of cases marks the longest file that fits one click and the shortest that needs a
    // trim. With resampling the limit depends on the file's rate: 5659 samples at 44100 Hz fit and
    // 5660 do not. Without resampling the limit is 4096 at every rate.
    const struct
    {
        double rate;
        int length;
        bool resample;
        bool needsTrim;
    } cases[] = {
        {44100.0, 5659, true, false},  {44100.0, 5660, true, true},  {48000.0, 6160, true, false},
        {48000.0, 6161, true, true},   {8000.0, 1026, true, false},  {8000.0, 1027, true, true},
        {44100.0, 4096, false, false}, {44100.0, 4097, false, true}, {8000.0, 4097, false, true},
        {96000.0, 4096, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << c.length << " samples at " << c.rate << " Hz, resample " << c.resample);
        ClickOptions options = noOptions;
        options.resample = c.resample;
        const auto result = prepareSound ({level (c.length, c.rate), false, options});

        EXPECT_EQ (result.needsTrim, c.needsTrim);
        EXPECT_FALSE (result.trimConfirmed);
        EXPECT_TRUE (result.error.isEmpty());
        ASSERT_NE (result.processor, nullptr);
        // Without a confirmation a file that needs trimming is left unprocessed.
        EXPECT_EQ (result.processor->isOk(), !c.needsTrim);
        EXPECT_EQ (allZero (result.processor->getSamples()), c.needsTrim);
    }
}

TEST_F (PrepareSoundTest, AConfirmedTrimKeepsTheStartOfTheFile)
{
    Channel ramp (10000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float)i / 10000.0f;
    const auto longFile = write ("long.wav", Format::wav, cdRate, {ramp}, floatBits);

    // The trim is confirmed up front, so the long file is processed and trimmed in one call.
    const auto result = prepareSound ({longFile, true, noOptions});

    EXPECT_TRUE (result.needsTrim);
    EXPECT_TRUE (result.trimConfirmed);
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.file, longFile);
    ASSERT_TRUE (result.processor->isOk());
    // The first 4095 samples follow the ramp; the last is zero as in every click.
    for (int i = 0; i < clickLength - 1; ++i)
        ASSERT_EQ (result.processor->getSamples()[(size_t)i], expectedValue (ramp[(size_t)i]))
            << "sample " << i;
    EXPECT_EQ (result.processor->getSamples()[clickLength - 1], 0);
}

TEST_F (PrepareSoundTest, AShortFileIsPreparedWithSilenceAfterItsEnd)
{
    // 1000 samples of 0.5 without resampling: index 999 is the last to hold 16384 and everything
    // after it is silent.
    const auto result = prepareSound ({level (1000, cdRate, 0.5f), false, noOptions});

    EXPECT_FALSE (result.needsTrim);
    ASSERT_TRUE (result.processor->isOk());
    EXPECT_EQ (result.processor->getSamples()[999], 16384);
    EXPECT_TRUE (allZero (result.processor->getSamples(), 1000));
}

TEST_F (PrepareSoundTest, EachOptionReachesTheProcessor)
{
    const auto file = level (clickLength);
    // The input level is 0.25, or 8192. Fading in gives sample 0 1/32 of that, about 256. Fading
    // out gives index 4094 1/64, about 128. Normalising lifts the level to 32767. The last case
    // shows that index 3500 holds 8192 without resampling, so its zero under resampling comes from
    // the shorter resampled span.
    const struct
    {
        const char* name;
        ClickOptions options;
        int index;
        int expected;
    } cases[] = {
        {"none", noOptions, 0, 8192},
        {"fade in", {true, false, false, false}, 0, 256},
        {"fade out", {false, true, false, false}, 4094, 128},
        {"normalise", {false, false, true, false}, 100, 32767},
        // 4096 samples at 44100 Hz last about 2964 click samples.
        {"resample", {false, false, false, true}, 3500, 0},
        {"none", noOptions, 3500, 8192},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = prepareSound ({file, false, c.options});
        ASSERT_TRUE (result.error.isEmpty()) << result.error;
        EXPECT_EQ (result.processor->getSamples()[(size_t)c.index], c.expected);
    }
}

TEST_F (PrepareSoundTest, FilesThatCannotBeUsedReportTheProcessorsErrorWithoutATrim)
{
    const auto garbage = file ("garbage.wav");
    garbage.replaceWithText ("RIFF? no.");
    // A 20000-sample file padded past maxFileBytes would also need a trim, but the size error wins
    // and needsTrim stays false.
    const auto oversized = level (20000);
    std::filesystem::resize_file (oversized.getFullPathName().toStdString(),
                                  AudioClickProcessor::maxFileBytes + 1);
    const auto missing = file ("missing.ogg");

    const struct
    {
        juce::File file;
        juce::String error;
    } cases[] = {
        {missing, "File '" + missing.getFullPathName() + "' does not exist"},
        {garbage, "Failed to open the audio file - unsupported format"},
        {oversized, "The audio file is too large (over 128 MiB)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // The confirmation is only echoed into the result; a failure reads the same either way.
        for (const bool confirmed : {false, true})
        {
            const auto result = prepareSound ({c.file, confirmed, noOptions});
            EXPECT_FALSE (result.needsTrim);
            EXPECT_EQ (result.trimConfirmed, confirmed);
            EXPECT_EQ (result.error, c.error);
            ASSERT_NE (result.processor, nullptr);
            EXPECT_FALSE (result.processor->isOk());
        }
    }
}

TEST_F (PrepareSoundTest, TheJobRunsOnTheWorkerAndHandsOneResultToTheMessageThread)
{
    // Creates the message manager on this thread, so the dispatch loop below runs the message
    // thread that the callback must run on.
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const auto source = level (8000);
    std::optional<PreparedSoundResult> received;
    int calls = 0;
    bool onMessageThread = false;

    {
        ConfigWorker worker;
        // 8000 samples at CD rate with the trim confirmed and normalise on, so the result must
        // show needsTrim, the confirmation and the 0.25 level raised to 32767.
        worker.post (prepareSoundJob ({source, true, {false, false, true, false}},
                                      [&] (const PreparedSoundResult& result)
                                      {
                                          ++calls;
                                          onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                                          received = result;
                                      }));
        const auto deadline = juce::Time::getMillisecondCounter() + resultTimeoutMs;
        // Pumps messages in 5 ms slices until the callback has stored a result or the timeout
        // passes.
        while (!received && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    // The worker was destroyed at the end of the block above. The extra 20 ms of dispatch lets any
    // second delivery arrive, so a call count of one is meaningful.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    ASSERT_TRUE (received.has_value());
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (received->file, source);
    EXPECT_TRUE (received->needsTrim);
    EXPECT_TRUE (received->trimConfirmed);
    EXPECT_TRUE (received->error.isEmpty());
    EXPECT_EQ (received->processor->getSamples()[100], 32767);
}
