#include "sound/PreviewSource.h"

#include <algorithm>

namespace PulzConfig
{

PreviewSource::PreviewSource (const Kestrin::AudioClickProcessor::Samples& click)
{
    std::transform (click.begin(), click.end(), samples.begin(),
                    [] (std::int16_t sample) { return (float)sample / sampleScale; });
}

PreviewSource::~PreviewSource() = default;

// The click is held whole in memory: there is nothing to prepare or release.
void PreviewSource::prepareToPlay (int, double) {}

void PreviewSource::releaseResources() {}

void PreviewSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();

    const auto remaining = sampleCount - position;
    const auto count = (int)std::clamp<std::int64_t> (info.numSamples, 0, remaining);
    // The click is mono; every output channel gets it, so both speakers play it.
    for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        info.buffer->copyFrom (channel, info.startSample, samples.data() + position, count);

    position += count;
}

void PreviewSource::setNextReadPosition (juce::int64 newPosition)
{
    position = std::clamp<std::int64_t> (newPosition, 0, sampleCount);
}

juce::int64 PreviewSource::getNextReadPosition() const
{
    return position;
}

juce::int64 PreviewSource::getTotalLength() const
{
    return sampleCount;
}

// A press plays the click once; past its end the source gives silence.
bool PreviewSource::isLooping() const
{
    return false;
}

std::unique_ptr<PreviewSource> makePreviewSource (const Kestrin::AudioClickProcessor& click)
{
    return std::make_unique<PreviewSource> (click.getSamples());
}

} // namespace PulzConfig
