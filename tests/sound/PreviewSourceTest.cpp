/*
 * Checks the preview source that makePreviewSource builds from an AudioClickProcessor. It must
 * play the click once, dividing each 16-bit sample by 32768, write the same values into every
 * channel of the requested region, and give silence after the click ends. Its read position starts
 * at 0, advances with each block and is clamped between 0 and the click length; looping cannot be
 * turned on. The fixture loads a ramp click with setRaw and fills the buffer around each requested
 * region with a marker value, so writes outside the region are caught.
 */
#include "sound/PreviewSource.h"

#include <gtest/gtest.h>

#include <vector>

using Kestrin::AudioClickProcessor;
using PulzConfig::makePreviewSource;
using PulzConfig::PreviewSource;

namespace
{
static constexpr int clickLength = AudioClickProcessor::sampleCount;
// Written outside the region a block asks for, so a source that writes past its region is caught.
static constexpr float untouched = 9.0f;
// Padding on each side of the requested region, which also sets where the region starts.
static constexpr int regionOffset = 7;
static constexpr int stereo = 2;

// A click whose every sample differs from its neighbours, so a misplaced copy shows.
AudioClickProcessor::Samples rampClick()
{
    AudioClickProcessor::Samples samples{};
    for (int i = 0; i < clickLength; ++i)
        samples[(size_t)i] = (std::int16_t) (i * 13 - 26000);
    return samples;
}

float expectedAt (const AudioClickProcessor::Samples& click, std::int64_t index)
{
    // Past the click the source must play silence.
    return index < clickLength ? (float)click[(size_t)index] / 32768.0f : 0.0f;
}

class PreviewSourceTest : public ::testing::Test
{
protected:
    PreviewSourceTest()
    {
        processor.setRaw (click);
        source = makePreviewSource (processor);
    }

    // Asks for count samples at regionOffset of a buffer that is larger on both sides.
    juce::AudioBuffer<float> pull (int count, int channels = stereo)
    {
        // count + 14 samples, with the region starting at index 7.
        juce::AudioBuffer<float> buffer (channels, count + 2 * regionOffset);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), untouched, buffer.getNumSamples());
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, regionOffset, count));
        return buffer;
    }

    // The region holds the click from start on (silence past its end) in every channel; the rest is
    // untouched.
    void expectRegion (const juce::AudioBuffer<float>& buffer, int count, std::int64_t start)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const bool inRegion = i >= regionOffset && i < regionOffset + count;
                const auto expected = inRegion ? expectedAt (click, start + i - regionOffset) : untouched;
                ASSERT_EQ (buffer.getSample (c, i), expected) << "channel " << c << ", sample " << i;
            }
    }

    AudioClickProcessor::Samples click = rampClick();
    AudioClickProcessor processor;
    std::unique_ptr<PreviewSource> source;
};
} // namespace

TEST (PreviewSource, ConvertsSixteenBitSamplesToFloatsOverFullScale)
{
    struct Case
    {
        std::int16_t sample;
        float expected;
    };
    // -32768 maps to exactly -1 while 32767 stays just below 1, because the divisor is 32768;
    // 16384 gives exactly 0.5.
    const Case cases[] = {{-32768, -1.0f},      {32767, 32767.0f / 32768.0f}, {0, 0.0f},
                          {1, 1.0f / 32768.0f}, {-1, -1.0f / 32768.0f},       {16384, 0.5f}};

    AudioClickProcessor::Samples samples{};
    for (size_t i = 0; i < std::size (cases); ++i)
        samples[i] = cases[i].sample;
    AudioClickProcessor processor;
    processor.setRaw (samples);
    const auto source = makePreviewSource (processor);

    juce::AudioBuffer<float> buffer (1, (int)std::size (cases));
    source->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (buffer.getSample (0, (int)i), cases[i].expected) << "sample " << cases[i].sample;
}

TEST_F (PreviewSourceTest, StartsAtTheFirstSampleAndIsOneClickLongWithoutLooping)
{
    EXPECT_EQ (source->getNextReadPosition(), 0);
    EXPECT_EQ (source->getTotalLength(), clickLength);
    // Turning looping on is ignored, so the click plays only once.
    source->setLooping (true);
    EXPECT_FALSE (source->isLooping());
}

TEST_F (PreviewSourceTest, BlocksOfAnySizePlayTheClickOnceIntoEveryChannel)
{
    // Each row is a sequence of block sizes pulled one after the other, past the end of the click.
    const std::vector<std::vector<int>> sequences = {
        {clickLength, 64},
        {1, 100, 511, 4000, 300},
        {5000},
        {0, 4095, 1, 1},
        {512, 512, 512, 512, 512, 512, 512, 512, 512},
    };
    for (const auto& sizes : sequences)
        for (int channels : {1, stereo})
        {
            SCOPED_TRACE (::testing::Message()
                          << "first block " << sizes.front() << ", " << channels << " channels");
            // A fresh source for each row, so playback starts at 0.
            source = makePreviewSource (processor);
            std::int64_t played = 0;
            for (int size : sizes)
            {
                const auto buffer = pull (size, channels);
                expectRegion (buffer, size, played);
                // The position advances by the block size but stops at the click length: after
                // blocks of 4095 and 1 it is 4096, and the next block leaves it there.
                played = std::min<std::int64_t> (played + size, clickLength);
                ASSERT_EQ (source->getNextReadPosition(), played);
            }
        }
}

TEST_F (PreviewSourceTest, ReadPositionIsLimitedToTheClick)
{
    struct Case
    {
        juce::int64 requested, position;
    };
    // Negative requests clamp to 0 and requests beyond the click clamp to 4096. 4096 itself is
    // allowed and then plays silence.
    for (const auto& c : {Case{-5, 0}, Case{0, 0}, Case{100, 100}, Case{4095, 4095}, Case{4096, 4096},
                          Case{5000, 4096}, Case{-1000000000000, 0}})
    {
        SCOPED_TRACE (c.requested);
        source->setNextReadPosition (c.requested);
        EXPECT_EQ (source->getNextReadPosition(), c.position);
        const auto buffer = pull (256);
        expectRegion (buffer, 256, c.position);
    }
}

TEST_F (PreviewSourceTest, PastTheEndABlockIsSilenceAndThePositionStays)
{
    source->setNextReadPosition (clickLength);
    for (int i = 0; i < 3; ++i)
    {
        const auto buffer = pull (128);
        expectRegion (buffer, 128, clickLength);
        EXPECT_EQ (source->getNextReadPosition(), clickLength);
    }
}
