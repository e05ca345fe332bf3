/*
 * Checks that AudioClickProcessor turns an audio file into one click of 16-bit samples. Bad,
 * oversized or unreadable inputs must fail with a fixed message and leave silence. Only the first
 * channel may be used. Floats must be scaled to ±32767 with rounding and clamping, and the fade,
 * normalise and resample options must shape the result as expected. ClickFromFileTest writes real
 * files through the AudioFilesTest helpers and passes them to processFile. HeaderOnlyReader drives
 * processReader directly, so channel counts and sample rates that no file writer produces can be
 * tried. Each test reuses one processor across its cases, so every case also checks that a new
 * call replaces the previous result.
 */
#include "sound/SoundTestSupport.h"

#include <filesystem>
#include <limits>

using namespace PulzConfig::SoundTest;
using Kestrin::ClickOptions;

namespace
{
// In these tests the brace order is fade in, fade out, normalise, resample, the same order in
// which process passes the flags on; all four off takes the file as it is.
static constexpr ClickOptions noOptions{false, false, false, false};
// 32-bit float files store the test values without quantising, so the processor's output can be
// compared exactly.
static constexpr int floatBits = 32;

// A reader with whatever header a broken file might report; its audio is silence.
class HeaderOnlyReader : public juce::AudioFormatReader
{
public:
    // No input stream backs this reader and readSamples below supplies the audio. The header
    // fields come straight from the arguments, so a test can present zero channels or a rate that
    // is zero, negative, NaN or above the resampling limit.
    HeaderOnlyReader (unsigned int channels, double rate) : juce::AudioFormatReader (nullptr, "header only")
    {
        numChannels = channels;
        sampleRate = rate;
        lengthInSamples = clickLength;
        bitsPerSample = 16;
    }

    // Zeroes the requested span of each non-null destination channel and reports success, so
    // reading always works and only the header decides the outcome.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64,
                      int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                juce::zeromem (destChannels[c] + startOffsetInDestBuffer, sizeof (int) * (size_t)numSamples);
        return true;
    }
};

// Passes the four options to processFile in the order fade in, fade out, normalise, resample.
bool process (AudioClickProcessor& processor, const juce::File& file, const ClickOptions& options)
{
    return processor.processFile (file, options.fadeIn, options.fadeOut, options.normalise, options.resample);
}

class ClickFromFileTest : public AudioFilesTest
{
protected:
    // A float file with the given values at the given indices and zero elsewhere.
    juce::File sparseFloatFile (const std::vector<std::pair<int, float>>& values, int length = clickLength)
    {
        auto samples = constant (length, 0.0f);
        for (const auto& [index, value] : values)
            samples[(size_t)index] = value;
        // A mono 32-bit float WAV at CD rate, so values beyond ±1 reach the processor unclipped,
        // as the normalise cases with a peak of 4 rely on.
        return write ("sparse.wav", Format::wav, cdRate, {samples}, floatBits);
    }

    AudioClickProcessor processor;
};
} // namespace

// isOk stays false until something is loaded, even though the samples already hold valid silence.
TEST (AudioClickProcessor, StartsSilentAndNotOk)
{
    const AudioClickProcessor processor;
    EXPECT_FALSE (processor.isOk());
    EXPECT_TRUE (processor.getError().isEmpty());
    EXPECT_TRUE (allZero (processor.getSamples()));
}

TEST_F (ClickFromFileTest, BadFilesFailWithTheirTextAndLeaveSilence)
{
    // A small valid WAV whose bytes also supply the first 20 bytes of the truncated-header case.
    const auto valid = write ("valid.wav", Format::wav, cdRate, {constant (100, 0.5f)});
    const auto validBytes = [&valid]
    {
        juce::MemoryBlock bytes;
        valid.loadFileAsData (bytes);
        return bytes;
    }();

    const auto missing = file ("missing.wav");
    const auto text = file ("notes.wav");
    text.replaceWithText ("These are not audio samples.\n");
    const auto empty = file ("empty.wav");
    empty.create();
    const auto garbage = file ("garbage.flac");
    garbage.replaceWithData ("\x01\x02\x03\xFE\xFF\x00\x7F", 7);
    const auto truncatedHeader = file ("truncated.wav");
    // Only the first 20 bytes of the valid WAV, so the file ends inside its header.
    truncatedHeader.replaceWithData (validBytes.getData(), 20);
    const auto oversized = write ("oversized.wav", Format::wav, cdRate, {constant (100, 0.5f)});
    // resize_file pads the valid file past maxFileBytes without rewriting its header, so only the
    // size check can reject it.
    std::filesystem::resize_file (oversized.getFullPathName().toStdString(),
                                  AudioClickProcessor::maxFileBytes + 1);

    const juce::String unsupported = "Failed to open the audio file - unsupported format";
    // A folder and a default File get the same "does not exist" text as a missing file. Every
    // undecodable content gets the single unsupported-format text.
    const struct
    {
        juce::File file;
        juce::String error;
    } cases[] = {
        {missing, "File '" + missing.getFullPathName() + "' does not exist"},
        {juce::File(), "File '' does not exist"},
        {folder, "File '" + folder.getFullPathName() + "' does not exist"},
        {text, unsupported},
        {empty, unsupported},
        {garbage, unsupported},
        {truncatedHeader, unsupported},
        {oversized, "The audio file is too large (over 128 MiB)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        // Loading the valid file first means each failure replaces a good click, so the silence
        // checked below shows that a failure clears the earlier samples.
        ASSERT_TRUE (process (processor, valid, noOptions));
        EXPECT_FALSE (process (processor, c.file, noOptions));
        EXPECT_FALSE (processor.isOk());
        EXPECT_EQ (processor.getError(), c.error);
        EXPECT_TRUE (allZero (processor.getSamples()));
    }
}

TEST_F (ClickFromFileTest, AFileOfExactlyTheSizeLimitIsRead)
{
    const auto atLimit = write ("at-limit.wav", Format::wav, cdRate, {constant (100, 0.5f)});
    // A file of exactly maxFileBytes is accepted, so the limit is inclusive. The header still
    // describes 100 samples of 0.5, which become 16384 at index 0.
    std::filesystem::resize_file (atLimit.getFullPathName().toStdString(), AudioClickProcessor::maxFileBytes);

    EXPECT_TRUE (process (processor, atLimit, noOptions)) << processor.getError();
    EXPECT_EQ (processor.getSamples()[0], 16384);
}

TEST_F (ClickFromFileTest, ReadersWithoutChannelsOrWithUnusableRatesAreRefused)
{
    // A header with zero channels is refused with its own message.
    EXPECT_FALSE (processor.processReader (std::make_unique<HeaderOnlyReader> (0u, cdRate), noOptions));
    EXPECT_EQ (processor.getError(), "The audio file has no audio channels!");

    // A null reader gets the same text as an undecodable file.
    EXPECT_FALSE (processor.processReader (nullptr, noOptions));
    EXPECT_EQ (processor.getError(), "Failed to open the audio file - unsupported format");

    ClickOptions resampling = noOptions;
    resampling.resample = true;
    // Zero, negative, NaN and rates above 768000 Hz are refused only when resampling; without
    // resampling the same reader is accepted. 768000 itself is still taken with resampling on.
    for (const double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 768001.0})
    {
        SCOPED_TRACE (rate);
        EXPECT_FALSE (processor.processReader (std::make_unique<HeaderOnlyReader> (1u, rate), resampling));
        EXPECT_TRUE (processor.getError().startsWith ("The audio file's sample rate ("));
        EXPECT_TRUE (processor.processReader (std::make_unique<HeaderOnlyReader> (1u, rate), noOptions));
    }
    EXPECT_TRUE (processor.processReader (std::make_unique<HeaderOnlyReader> (1u, 768000.0), resampling));
}

TEST_F (ClickFromFileTest, AFileTooFastToResampleAsksForResampleOff)
{
    // One megahertz is above the resampling limit, so this file can only be used at its own rate.
    const auto fast = write ("fast.wav", Format::wav, 1000000.0, {constant (100, 0.5f)});

    EXPECT_FALSE (process (processor, fast, {false, false, false, true}));
    EXPECT_EQ (processor.getError(),
               "The audio file's sample rate (1000000 Hz) cannot be resampled. Turn off "
               "Resample to use the file at its own rate.");
    // Index 99 is the file's last sample; at its own rate all 100 samples land in the click
    // unchanged.
    EXPECT_TRUE (process (processor, fast, noOptions));
    EXPECT_EQ (processor.getSamples()[99], 16384);
}

TEST_F (ClickFromFileTest, EveryLosslessFormatYieldsTheFirstChannelOnly)
{
    // 3000 samples is shorter than a click, so everything from index 3000 on must be silent.
    static constexpr int length = 3000;
    const auto left = sine (length, 441.0, cdRate, 0.8f);
    const auto right = sine (length, 1234.0, cdRate, 0.3f);
    // JUCE's FLAC reader shifts negative samples left, which the sanitised build stops on as undefined; the
    // FLAC signals are lifted above zero so that this test runs there too.
    const auto lifted = [] (Channel channel)
    {
        for (auto& v : channel)
            v = 0.5f + 0.5f * v;
        return channel;
    };
    // The tolerance is in output steps and shrinks as the stored bit depth grows; a 32-bit float
    // WAV must match exactly.
    const struct
    {
        Format format;
        const char* name;
        int bits;
        int tolerance;
    } cases[] = {
        {Format::wav, "w16.wav", 16, 2},   {Format::wav, "w24.wav", 24, 1},
        {Format::wav, "w32.wav", 32, 0},   {Format::aiff, "a16.aiff", 16, 2},
        {Format::aiff, "a24.aif", 24, 1},  {Format::flac, "f16.flac", 16, 2},
        {Format::flac, "f24.flac", 24, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool isFlac = c.format == Format::flac;
        // Expected values come from the first channel as written, lifted for FLAC. The second
        // channel uses another frequency and level, so reading it instead would break the
        // tolerance.
        const auto first = isFlac ? lifted (left) : left;
        const auto stereo =
            write (c.name, c.format, cdRate, {first, isFlac ? lifted (right) : right}, c.bits);
        ASSERT_TRUE (process (processor, stereo, noOptions)) << processor.getError();
        EXPECT_TRUE (processor.isOk());
        EXPECT_TRUE (processor.getError().isEmpty());

        int worst = 0;
        for (int i = 0; i < length; ++i)
            worst = std::max (
                worst, std::abs (processor.getSamples()[(size_t)i] - expectedValue (first[(size_t)i])));
        EXPECT_LE (worst, c.tolerance);
        EXPECT_TRUE (allZero (processor.getSamples(), length));
    }
}

TEST_F (ClickFromFileTest, OggVorbisYieldsTheFirstChannelOnly)
{
    // Ogg is lossy, so the first channel is judged by shape rather than value. The normalised
    // correlation between output and expected tone, over all but the always-zero last sample, must
    // exceed 0.99.
    static constexpr int length = 8000;
    const auto tone = sine (length, 1000.0, cdRate, 0.5f);
    const auto silence = constant (length, 0.0f);

    ASSERT_TRUE (process (processor, write ("left.ogg", Format::ogg, cdRate, {tone, silence}), noOptions));
    double dot = 0, energyOut = 0, energyIn = 0;
    for (int i = 0; i < clickLength - 1; ++i)
    {
        const double out = processor.getSamples()[(size_t)i];
        const double in = expectedValue (tone[(size_t)i]);
        dot += out * in;
        energyOut += out * out;
        energyIn += in * in;
    }
    EXPECT_GT (dot / std::sqrt (energyOut * energyIn), 0.99);

    // With the tone only in the second channel the first channel is silence, so anything louder
    // than coding noise means the wrong channel was read.
    ASSERT_TRUE (process (processor, write ("right.ogg", Format::ogg, cdRate, {silence, tone}), noOptions));
    int loudest = 0;
    for (const auto s : processor.getSamples())
        loudest = std::max (loudest, std::abs ((int)s));
    EXPECT_LT (loudest, 330); // 1 % of full scale: coding noise, not the tone of the second channel
}

TEST_F (ClickFromFileTest, WithoutResamplingAShortFileKeepsItsOwnRateAndEndsInSilence)
{
    // Without resampling, 1000 samples at 96 kHz are copied one per click sample. The ramp runs
    // from -500/512 ≈ -0.977 up to 499/512 ≈ 0.975, stays in range and must match exactly.
    static constexpr int length = 1000;
    Channel ramp ((size_t)length);
    for (int i = 0; i < length; ++i)
        ramp[(size_t)i] = (float)(i - 500) / 512.0f;

    ASSERT_TRUE (process (processor, write ("ramp.wav", Format::wav, 96000.0, {ramp}, floatBits), noOptions));
    for (int i = 0; i < length; ++i)
        ASSERT_EQ (processor.getSamples()[(size_t)i], expectedValue (ramp[(size_t)i])) << "sample " << i;
    EXPECT_TRUE (allZero (processor.getSamples(), length));
}

TEST_F (ClickFromFileTest, SamplesAreScaledRoundedAndLimitedTo16Bits)
{
    // The cases fit rounding v × 32767 and clamping to ±32767, with non-finite input giving 0. For
    // example, 0.75/32767 scales to 0.75 and rounds to 1, 0.25/32767 gives 0, and -2.0 stops at
    // -32767 rather than -32768. Index 4095 is the click's last sample and is zero whatever the
    // file holds.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        int index;
        float value;
        int expected;
    } cases[] = {
        {0, 0.5f, 16384},      {1, -0.5f, -16384}, {2, 1.0f, 32767},      {3, -1.0f, -32767},
        {4, 1.5f, 32767},      {5, -2.0f, -32767}, {6, 0.75f / 32767, 1}, {7, -0.75f / 32767, -1},
        {8, 0.25f / 32767, 0}, {9, nan, 0},        {10, inf, 0},          {11, -inf, 0},
        {4094, -1.0f, -32767}, {4095, 1.0f, 0},
    };
    std::vector<std::pair<int, float>> values;
    for (const auto& c : cases)
        values.emplace_back (c.index, c.value);

    ASSERT_TRUE (process (processor, sparseFloatFile (values), noOptions)) << processor.getError();
    for (const auto& c : cases)
        EXPECT_EQ (processor.getSamples()[(size_t)c.index], c.expected) << "sample " << c.index;
}

TEST_F (ClickFromFileTest, NormalisingBringsThePeakToFullScale)
{
    ClickOptions normalise = noOptions;
    normalise.normalise = true;
    ClickOptions normaliseAndFadeIn = normalise;
    normaliseAndFadeIn.fadeIn = true;

    // The gain maps the absolute peak to 32767. A peak of 0.25 gives a gain of 4, so 0.125 becomes
    // 0.5 and then 16384; a peak of 4 gives 0.25, so 2.0 also lands on 16384. The sample at 4095
    // still counts for the peak even though it ends as zero. A denormal peak leaves the click
    // silent.
    const struct
    {
        const char* name;
        std::vector<std::pair<int, float>> file;
        ClickOptions options;
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        {"positive peak", {{100, 0.25f}, {200, 0.125f}}, normalise, {{100, 32767}, {200, 16384}}},
        {"negative peak", {{100, -0.25f}, {200, 0.125f}}, normalise, {{100, -32767}, {200, 16384}}},
        {"peak on the unconverted last sample", {{4095, 0.5f}, {10, 0.25f}}, normalise, {{10, 16384}}},
        // The peak is found before fading: the faded sample 0 keeps 1/32 of full scale.
        {"peak in the fade-in", {{0, 0.5f}, {100, 0.25f}}, normaliseAndFadeIn, {{0, 1024}, {100, 16384}}},
        {"beyond full scale", {{100, 4.0f}, {200, 2.0f}}, normalise, {{100, 32767}, {200, 16384}}},
        {"silence", {}, normalise, {}},
        {"peak too small to invert", {{100, 1.0e-40f}}, normalise, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (process (processor, sparseFloatFile (c.file), c.options)) << processor.getError();
        // Indices not listed must be zero, including 4095.
        auto expected = AudioClickProcessor::Samples{};
        for (const auto& [index, value] : c.expected)
            expected[(size_t)index] = (std::int16_t)value;
        EXPECT_EQ (processor.getSamples(), expected);
    }
}

TEST_F (ClickFromFileTest, FadesShapeOnlyTheirOwnSamplesAndTheLastSampleIsAlwaysZero)
{
    // 5000 samples of 0.5 is longer than a click, so every index holds 16384 before fading.
    const auto level = write ("level.wav", Format::wav, cdRate, {constant (5000, 0.5f)}, floatBits);
    // The cases fit a fade-in that scales index i by (i + 1)/32 up to index 30, and a fade-out
    // that scales index i by (4095 - i)/64 from 4032 to 4094. For example, index 4094 gets 1/64 of
    // the 0.5 level, about 256.
    const auto faded = [] (double gain) { return expectedValue ((float)(0.5 * gain)); };
    const struct
    {
        bool fadeIn;
        bool fadeOut;
        int index;
        int expected;
    } cases[] = {
        {false, false, 0, 16384},
        {false, false, 4094, 16384},
        {false, false, 4095, 0},
        {true, false, 0, faded (1 / 32.0)},
        {true, false, 30, faded (31 / 32.0)},
        {true, false, 31, 16384},
        {true, false, 4094, 16384},
        {true, false, 4095, 0},
        {false, true, 0, 16384},
        {false, true, 4031, 16384},
        {false, true, 4032, faded (63 / 64.0)},
        {false, true, 4094, faded (1 / 64.0)},
        {false, true, 4095, 0},
        {true, true, 0, faded (1 / 32.0)},
        {true, true, 4032, faded (63 / 64.0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "fade in " << c.fadeIn << ", fade out " << c.fadeOut << ", sample " << c.index);
        ASSERT_TRUE (process (processor, level, {c.fadeIn, c.fadeOut, false, false}));
        EXPECT_EQ (processor.getSamples()[(size_t)c.index], c.expected);
    }
}

TEST_F (ClickFromFileTest, ResamplingPlaysTheFileAtTheClickRate)
{
    static constexpr double toneHz = 1000.0;
    static constexpr int from = 100, to = 4000;
    // A tone crosses zero twice per cycle, so the span from 100 to 4000 (3900 samples) at rate r
    // holds 2 × 1000 × 3900 / r crossings, about 176.9 at 44100 Hz. With resampling every source
    // must show the click-rate count; without it, the count for its own rate.
    const auto crossingsAt = [] (double rate) { return 2.0 * toneHz * (to - from) / rate; };
    const struct
    {
        double sourceRate;
        bool resample;
        double expectedCrossings;
    } cases[] = {
        {44100.0, true, crossingsAt (AudioClickProcessor::clickSampleRate)},
        {48000.0, true, crossingsAt (AudioClickProcessor::clickSampleRate)},
        {96000.0, true, crossingsAt (AudioClickProcessor::clickSampleRate)},
        {22050.0, true, crossingsAt (AudioClickProcessor::clickSampleRate)},
        {8000.0, true, crossingsAt (AudioClickProcessor::clickSampleRate)},
        {44100.0, false, crossingsAt (44100.0)},
        {22050.0, false, crossingsAt (22050.0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sourceRate << " Hz, resample " << c.resample);
        const int length = (int)(c.sourceRate / 5); // 200 ms: more than one click at any of these rates
        const auto tone =
            write ("tone.wav", Format::wav, c.sourceRate, {sine (length, toneHz, c.sourceRate)}, floatBits);
        ASSERT_TRUE (process (processor, tone, {false, false, false, c.resample})) << processor.getError();
        EXPECT_NEAR (zeroCrossings (processor.getSamples(), from, to), c.expectedCrossings, 3.0);

        int loudest = 0;
        for (int i = from; i < to; ++i)
            loudest = std::max (loudest, std::abs ((int)processor.getSamples()[(size_t)i]));
        // The tone's level must come through within 5% of 16384.
        EXPECT_NEAR (loudest, 16384, 16384 * 0.05);
    }
}

TEST_F (ClickFromFileTest, ResamplingAShortFilePadsTheClickWithSilence)
{
    // 2000 samples at 44100 Hz or 1000 at 22050 Hz last about 1447 click samples.
    const struct
    {
        double rate;
        int length;
    } cases[] = {{44100.0, 2000}, {22050.0, 1000}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto level = write ("short.wav", Format::wav, c.rate, {constant (c.length, 0.5f)}, floatBits);
        ASSERT_TRUE (process (processor, level, {false, false, false, true}));
        for (const int i : {200, 700, 1300})
            EXPECT_NEAR (processor.getSamples()[(size_t)i], 16384, 16384 * 0.02) << "sample " << i;
        // Past the end of the resampled span the click is zero, checked from 1600 onward.
        EXPECT_TRUE (allZero (processor.getSamples(), 1600));
    }
}

TEST_F (ClickFromFileTest, ResamplingReadsOnlyTheFirstChannelToo)
{
    const auto rightOnly = write ("right.wav", Format::wav, 48000.0,
                                  {constant (8000, 0.0f), sine (8000, 500.0, 48000.0)}, floatBits);

    // With every option on and a silent first channel, normalising finds no peak and the click
    // stays all zero, so any trace of the second channel fails the check.
    ASSERT_TRUE (process (processor, rightOnly, {true, true, true, true}));
    EXPECT_TRUE (allZero (processor.getSamples()));
}
