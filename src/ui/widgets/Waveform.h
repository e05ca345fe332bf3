#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Kestrin
{
class AudioClickProcessor;
}

namespace PulzConfig
{

// The custom click of the custom-sound page as one vertical min/max bar per pixel column, positive samples
// upwards. It reads the sound its owner shows through a reference, so a replaced or cleared sound needs only
// a repaint.
class Waveform final : public juce::Component
{
public:
    static constexpr juce::uint32 backgroundArgb = 0xff201f22;
    static constexpr int inset = 8; // between the drawing and each edge

    explicit Waveform (const std::shared_ptr<const Kestrin::AudioClickProcessor>& displayedSound);
    // A pointer to a writable click would bind to a temporary copy that dies at once.
    explicit Waveform (const std::shared_ptr<Kestrin::AudioClickProcessor>&) = delete;
    ~Waveform() override;

    void paint (juce::Graphics& g) override;

private:
    void paintColumns (juce::Graphics& g, int columns, int drawHeight, int centre) const;

    const std::shared_ptr<const Kestrin::AudioClickProcessor>& displayedSound;
};

} // namespace PulzConfig
