#pragma once

#include "sound/AudioClickProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace PulzConfig
{

// One custom click as a playable source: the 4096 samples as floats, played once from the start into every
// channel of the output. The audio thread reads it only through a juce::AudioTransportSource, whose
// callback lock also covers every change of the read position made on the message thread.
class PreviewSource final : public juce::PositionableAudioSource
{
public:
    static constexpr int sampleCount = Kestrin::AudioClickProcessor::sampleCount;
    static constexpr float sampleScale = 32768.0f;

    explicit PreviewSource (const Kestrin::AudioClickProcessor::Samples& click);
    ~PreviewSource() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;

private:
    std::array<float, sampleCount> samples;
    std::int64_t position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewSource)
};

// A new source holding the click's samples, ready to play from its first sample.
std::unique_ptr<PreviewSource> makePreviewSource (const Kestrin::AudioClickProcessor& click);

} // namespace PulzConfig
