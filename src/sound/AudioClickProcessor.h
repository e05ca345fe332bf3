#pragma once

#include "core/SoundSlot.h"
#include "sound/ClickOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdint>
#include <memory>

namespace Kestrin
{

// One custom click: 4096 signed 16-bit mono samples at the device's click rate. Makes the click from an audio
// file (first channel only, optionally resampled, normalised and faded) and hands it to the device as eight
// sound pages. Not copied; between threads it travels as a shared pointer nobody writes to after hand-over.
class AudioClickProcessor
{
public:
    static constexpr int sampleCount = 4096;
    static constexpr double clickSampleRate = 31914.89361702;
    static constexpr int fadeInSamples = 32;
    static constexpr int fadeOutSamples = 64;
    static constexpr int fullScale = 32767;
    static constexpr int pageCount = 8;
    static constexpr int wordsPerPage = 256;
    // Bounds what a decoder may scan (the MP3 reader walks the whole file to learn its length).
    static constexpr std::int64_t maxFileBytes = 128 * 1024 * 1024;
    // Bounds the resampler's input block: one click never needs more than 4096 x 24.1 source samples.
    static constexpr double maxResampleSourceRate = 768000.0;

    // The same type as a sound slot's samples, so slots and clicks copy into each other.
    using Samples = std::array<std::int16_t, sampleCount>;
    static_assert (sampleCount == PulzConfig::SoundSlot::sampleCount);
    using Page = std::array<std::uint32_t, wordsPerPage>;

    AudioClickProcessor();
    ~AudioClickProcessor();

    AudioClickProcessor (const AudioClickProcessor&) = delete;
    AudioClickProcessor& operator= (const AudioClickProcessor&) = delete;

    // Fills the samples from the file. True on success; false with getError() set and all samples 0.
    bool processFile (const juce::File& file, bool fadeIn, bool fadeOut, bool normalise, bool resample);

    // The same from a reader that is already open (takes it over); processFile's checks of the file come
    // first.
    bool processReader (std::unique_ptr<juce::AudioFormatReader> reader, const ClickOptions& options);

    // Sound page 0 to 7 as the device stores it; any other page number gives 256 zero words.
    void getPage (int page, Page& words) const;

    // The erased click: every byte 0xFF.
    void setErased();
    // Takes the samples unchanged, for example a slot read from the device.
    void setRaw (const Samples& raw);

    const Samples& getSamples() const { return *samples; }
    bool isOk() const { return ok; }
    const juce::String& getError() const { return error; }

    // Why the file cannot be opened as a click source, checked before anything is read; empty when it can.
    static juce::String checkFile (const juce::File& file);
    // The resampler only takes source rates it can handle within one click's input block.
    static bool canResampleFrom (double sampleRate);

    // Whether a reader's audio is longer than one click once converted as the options say.
    static bool exceedsClick (const juce::AudioFormatReader& reader, bool resample);

private:
    void reset();
    bool fail (const juce::String& text);
    static void decode (std::unique_ptr<juce::AudioFormatReader> reader, bool resample,
                        juce::AudioBuffer<float>& work);
    static void replaceNonFinite (juce::AudioBuffer<float>& work);
    static void applyNormalise (juce::AudioBuffer<float>& work);
    static void applyFadeIn (juce::AudioBuffer<float>& work);
    static void applyFadeOut (juce::AudioBuffer<float>& work);
    void convert (const juce::AudioBuffer<float>& work);

    bool ok = false;
    std::unique_ptr<Samples> samples;
    juce::String error;
    juce::AudioFormatManager formatManager;
};

} // namespace Kestrin
