/*
 * Helpers for sound tests that write float test signals to audio files and check the samples
 * AudioClickProcessor produces. A test builds channels with constant or sine, then passes them to
 * the AudioFilesTest fixture's write, which calls writeAudio; writeAudio gets a JUCE writer from
 * makeFormat for one of four formats. The fixture gives each test its own empty temporary folder
 * and removes it afterwards. expectedValue, allZero and zeroCrossings inspect
 * AudioClickProcessor::Samples, by default over the first clickLength entries.
 */
#pragma once

#include "TestSupport.h"

#include "sound/AudioClickProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace PulzConfig::SoundTest
{

using Channel = std::vector<float>;
using Kestrin::AudioClickProcessor;

static constexpr double cdRate = 44100.0;
static constexpr int clickLength = AudioClickProcessor::sampleCount;
static constexpr double twoPi = 6.283185307179586;

enum class Format
{
    wav,
    aiff,
    flac,
    ogg
};

inline std::unique_ptr<juce::AudioFormat> makeFormat (Format format)
{
    switch (format)
    {
    case Format::wav:
        return std::make_unique<juce::WavAudioFormat>();
    case Format::aiff:
        return std::make_unique<juce::AiffAudioFormat>();
    case Format::flac:
        return std::make_unique<juce::FlacAudioFormat>();
    case Format::ogg:
        return std::make_unique<juce::OggVorbisAudioFormat>();
    }
    // Reached only for a value outside the four enumerators, since every listed case returns
    // first.
    return nullptr;
}

// Writes the channels (all of one length) with JUCE's own writer; 32 bits in a WAV file are floats.
inline void writeAudio (const juce::File& file, Format format, double rate,
                        const std::vector<Channel>& channels, int bits = 16)
{
    // JUCE's FileOutputStream adds to the end of an existing file, so an old file is removed first
    // and the new data starts at an empty file.
    file.deleteFile();
    auto audioFormat = makeFormat (format);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk()) << file.getFullPathName();
    // The last argument to createWriterFor is a quality index; only Ogg gets one, and the other
    // formats get 0.
    const int oggQuality = 8;
    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (
        stream.get(), rate, (unsigned int)channels.size(), bits, {}, format == Format::ogg ? oggQuality : 0));
    ASSERT_NE (writer, nullptr) << "no writer for " << file.getFullPathName();
    // Until createWriterFor succeeds, the unique_ptr still owns the stream and deletes it on a
    // failed assertion; after success it lets go so the stream is not deleted twice.
    stream.release(); // the writer owns it now

    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    // The sample count comes from the first channel. The writer is destroyed on return, which also
    // closes the stream it owns.
    ASSERT_TRUE (
        writer->writeFromFloatArrays (pointers.data(), (int)pointers.size(), (int)channels[0].size()));
}

inline Channel constant (int length, float value)
{
    return Channel ((size_t)length, value);
}

inline Channel sine (int length, double frequency, double rate, float amplitude = 0.5f)
{
    Channel samples ((size_t)length);
    for (int i = 0; i < length; ++i)
        samples[(size_t)i] = amplitude * (float)std::sin (twoPi * frequency * i / rate);
    return samples;
}

// The value a float sample becomes in the click, as the rules say: x 32767, halves away from zero, limited.
inline int expectedValue (float sample)
{
    // With a full scale of 32767, 0.5 gives 16383.5, which std::round takes away from zero to
    // 16384; -0.5 gives -16384.
    const double scaled = std::round ((double)sample * AudioClickProcessor::fullScale);
    // Clamps to ±32767, so 1.5 (49150.5, rounded to 49151) gives 32767, and -32768 never appears.
    return (int)std::fmax (-32767.0, std::fmin (32767.0, scaled));
}

inline bool allZero (const AudioClickProcessor::Samples& samples, int from = 0, int to = clickLength)
{
    // Checks the half-open range from to to-1.
    for (int i = from; i < to; ++i)
        if (samples[(size_t)i] != 0)
            return false;
    return true;
}

inline int zeroCrossings (const AudioClickProcessor::Samples& samples, int from, int to)
{
    int crossings = 0;
    // Starts at from+1 so that each compared pair lies inside the range. Zero counts as
    // non-negative, so {1, -1, 1} gives 2 crossings but {1, 0, 1} gives none.
    for (int i = from + 1; i < to; ++i)
        if ((samples[(size_t)i - 1] < 0) != (samples[(size_t)i] < 0))
            ++crossings;
    return crossings;
}

// A unique folder of audio files made by one test, removed with everything in it afterwards.
class AudioFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getNonexistentChildFile picks a name not yet used in the temp folder, so tests that run
        // at the same time do not share a folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("kestrin-sound-test", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    // Deletes the folder along with every file the test wrote into it.
    void TearDown() override { folder.deleteRecursively(); }

    // Only builds the path; nothing is created on disk.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File write (const juce::String& name, Format format, double rate,
                      const std::vector<Channel>& channels, int bits = 16)
    {
        const auto result = file (name);
        writeAudio (result, format, rate, channels, bits);
        return result;
    }

    juce::File folder;
};

} // namespace PulzConfig::SoundTest
