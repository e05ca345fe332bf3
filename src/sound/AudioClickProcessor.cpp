/*
 * Turns an audio file or an already open reader into one click of 4096 signed 16-bit samples, and
 * serves it to the device as pages. processFile checks and opens the file. processReader then
 * rejects readers with no channels or a rate the resampler refuses. It decodes the first channel
 * into a float buffer, resampled to the click rate if asked, replaces non-finite values,
 * normalises, fades and converts to 16 bits. Every failure goes through fail, which runs reset
 * before storing the text, so a failed processor holds silence with ok false. setErased and setRaw
 * fill the samples directly, and getPage packs them two to a 32-bit word.
 */
#include "sound/AudioClickProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kestrin
{
namespace
{
const juce::String unsupportedFormatText = "Failed to open the audio file - unsupported format";
const juce::String noChannelsText = "The audio file has no audio channels!";
const juce::String tooLargeText = "The audio file is too large (over 128 MiB)";
const juce::String decodeFailedText = "The audio file could not be decoded";

// setErased writes this into every byte, so each sample reads -1 and each page word 0xFFFFFFFF.
static constexpr std::uint8_t erasedByte = 0xFF;
// The last sample of a click made from a file is never converted and stays 0.
static constexpr int convertedSamples = AudioClickProcessor::sampleCount - 1;
// 4096 - 64 = 4032, so the fade-out covers samples 4032 to 4095.
static constexpr int firstFadeOutSample =
    AudioClickProcessor::sampleCount - AudioClickProcessor::fadeOutSamples;

juce::String unresampleableRateText (double sampleRate)
{
    return "The audio file's sample rate (" + juce::String::formatted ("%.0f", sampleRate) +
           " Hz) cannot be resampled. Turn off Resample to use the file at its own rate.";
}

// Widening through uint16 keeps a negative sample in the low 16 bits: -1 gives 0x0000FFFF, not
// 0xFFFFFFFF, which would overwrite the other sample packed into the high half.
std::uint32_t sampleBits (std::int16_t sample)
{
    return static_cast<std::uint16_t> (sample);
}
} // namespace

AudioClickProcessor::AudioClickProcessor() : samples (std::make_unique<Samples>())
{
    samples->fill (0);
    formatManager.registerBasicFormats();
}

AudioClickProcessor::~AudioClickProcessor() = default;

juce::String AudioClickProcessor::checkFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || !file.existsAsFile())
        return "File '" + path + "' does not exist";
    if (file.getSize() > maxFileBytes)
        return tooLargeText;
    return {};
}

bool AudioClickProcessor::canResampleFrom (double sampleRate)
{
    // Rejects NaN, infinity, zero and negative rates, and any rate above 768000 Hz.
    return std::isfinite (sampleRate) && sampleRate > 0.0 && sampleRate <= maxResampleSourceRate;
}

bool AudioClickProcessor::exceedsClick (const juce::AudioFormatReader& reader, bool resample)
{
    // A rate the resampler refuses is reported by processing, not as a trim.
    if (resample && !canResampleFrom (reader.sampleRate))
        return false;
    // Source samples per click sample: at 44100 Hz one click spans 4096 x 44100 / 31914.89, about
    // 5660 source samples, so only a longer file exceeds it; without resampling the limit is 4096.
    const double ratio = resample ? reader.sampleRate / clickSampleRate : 1.0;
    return static_cast<double> (reader.lengthInSamples) > sampleCount * ratio;
}

bool AudioClickProcessor::processFile (const juce::File& file, bool fadeIn, bool fadeOut, bool normalise,
                                       bool resample)
{
    if (const auto problem = checkFile (file); problem.isNotEmpty())
        return fail (problem);

    std::unique_ptr<juce::AudioFormatReader> reader;
    try
    {
        reader.reset (formatManager.createReaderFor (file));
    }
    catch (...)
    {
        return fail (decodeFailedText);
    }
    if (reader == nullptr)
        return fail (unsupportedFormatText);
    return processReader (std::move (reader), {fadeIn, fadeOut, normalise, resample});
}

bool AudioClickProcessor::processReader (std::unique_ptr<juce::AudioFormatReader> reader,
                                         const ClickOptions& options)
{
    // Clearing first means every path below, early failures included, leaves no earlier click
    // behind.
    reset();
    if (reader == nullptr)
        return fail (unsupportedFormatText);
    if (reader->numChannels == 0)
        return fail (noChannelsText);
    if (options.resample && !canResampleFrom (reader->sampleRate))
        return fail (unresampleableRateText (reader->sampleRate));

    try
    {
        juce::AudioBuffer<float> work (1, sampleCount);
        work.clear();
        decode (std::move (reader), options.resample, work);

        // Order matters: normalising sees the unfaded signal, and the fades do not change its gain.
        replaceNonFinite (work);
        if (options.normalise)
            applyNormalise (work);
        if (options.fadeIn)
            applyFadeIn (work);
        if (options.fadeOut)
            applyFadeOut (work);
        convert (work);
    }
    catch (...)
    {
        return fail (decodeFailedText);
    }

    ok = true;
    return true;
}

void AudioClickProcessor::decode (std::unique_ptr<juce::AudioFormatReader> reader, bool resample,
                                  juce::AudioBuffer<float>& work)
{
    const double sourceRate = reader->sampleRate;
    // Only the first channel is read: the one-channel buffer leaves further channels out, nothing is mixed.
    auto source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    const juce::AudioSourceChannelInfo block (&work, 0, sampleCount);

    if (!resample)
    {
        source->getNextAudioBlock (block);
        return;
    }

    juce::ResamplingAudioSource resampler (source.release(), true, 1);
    // The ratio is input samples per output sample: 44100 Hz gives about 1.382, so the block of
    // 4096 output samples pulls about 5660 source samples.
    resampler.setResamplingRatio (sourceRate / clickSampleRate);
    resampler.prepareToPlay (sampleCount, clickSampleRate);
    resampler.getNextAudioBlock (block);
}

void AudioClickProcessor::replaceNonFinite (juce::AudioBuffer<float>& work)
{
    // A float file may hold NaN or infinity; neither has a 16-bit value, and either would spoil the peak.
    auto* data = work.getWritePointer (0);
    std::replace_if (
        data, data + work.getNumSamples(), [] (float v) { return !std::isfinite (v); }, 0.0f);
}

void AudioClickProcessor::applyNormalise (juce::AudioBuffer<float>& work)
{
    const float peak = work.getMagnitude (0, 0, work.getNumSamples());
    if (peak <= 0.0f)
        return;
    // A peak so small that its inverse overflows (denormal floats) is left as it is: it is silence.
    const float gain = 1.0f / peak;
    if (std::isfinite (gain))
        work.applyGain (gain);
}

void AudioClickProcessor::applyFadeIn (juce::AudioBuffer<float>& work)
{
    auto* data = work.getWritePointer (0);
    // Gain rises as (i + 1) / 32: sample 0 gets 1/32 and sample 30 gets 31/32; from sample 31 on
    // the gain would be 1, so the loop stops before it.
    for (int i = 0; i < fadeInSamples - 1; ++i)
        data[i] *= static_cast<float> (i + 1) / fadeInSamples;
}

void AudioClickProcessor::applyFadeOut (juce::AudioBuffer<float>& work)
{
    auto* data = work.getWritePointer (0);
    // Gain falls as (63 - k) / 64: sample 4032 gets 63/64 and sample 4095 gets 0.
    for (int k = 0; k < fadeOutSamples; ++k)
        data[firstFadeOutSample + k] *= static_cast<float> (fadeOutSamples - 1 - k) / fadeOutSamples;
}

void AudioClickProcessor::convert (const juce::AudioBuffer<float>& work)
{
    const auto* data = work.getReadPointer (0);
    // The clamp to plus or minus 32767 means -32768 never appears; std::round takes halves away
    // from zero, so 0.5 x 32767 = 16383.5 becomes 16384.
    for (int i = 0; i < convertedSamples; ++i)
    {
        // Limited before rounding so that no value outside the 16-bit range is ever rounded or cast.
        const double scaled =
            std::clamp (static_cast<double> (data[i]) * fullScale, -1.0 * fullScale, 1.0 * fullScale);
        (*samples)[static_cast<std::size_t> (i)] = static_cast<std::int16_t> (std::round (scaled));
    }
}

void AudioClickProcessor::getPage (int page, Page& words) const
{
    words.fill (0);
    if (page < 0 || page >= pageCount)
        return;
    for (int i = 0; i < wordsPerPage; ++i)
    {
        // The earlier sample goes in the low half: page 1 word 0 holds samples 512 and 513, and 8
        // pages x 256 words x 2 cover all 4096 samples.
        const auto index = static_cast<std::size_t> (2 * (wordsPerPage * page + i));
        words[static_cast<std::size_t> (i)] =
            sampleBits ((*samples)[index]) | sampleBits ((*samples)[index + 1]) << 16;
    }
}

void AudioClickProcessor::setErased()
{
    reset();
    std::memset (samples->data(), erasedByte, sizeof (Samples));
    ok = true;
}

void AudioClickProcessor::setRaw (const Samples& raw)
{
    *samples = raw;
    ok = true;
    error.clear();
}

void AudioClickProcessor::reset()
{
    ok = false;
    error.clear();
    samples->fill (0);
}

bool AudioClickProcessor::fail (const juce::String& text)
{
    reset();
    error = text;
    return false;
}

} // namespace Kestrin
