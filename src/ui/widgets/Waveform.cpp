/*
 * Paints the click held by the owner's shared pointer as a rounded dark panel with a centre line
 * and one accent bar per pixel column. paint draws the panel and the line, then hands the column
 * count, drawing height and centre row to paintColumns, which skips nothing but draws only while a
 * sound is present and at least one column fits. Each column spans the minimum to maximum sample
 * of its slice of the click.
 */
#include "ui/widgets/Waveform.h"

#include "sound/AudioClickProcessor.h"
#include "ui/widgets/Palette.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
static constexpr float cornerRadius = 5.0f;
// With drawing height 100, sample 32767 lands about 50 pixels above the centre line and -32768
// about 50 below.
static constexpr float sampleSpan = 65536.0f; // the whole signed 16-bit range fills the drawing height
static constexpr int sampleCount = Kestrin::AudioClickProcessor::sampleCount;
} // namespace

Waveform::Waveform (const std::shared_ptr<const Kestrin::AudioClickProcessor>& sound) : displayedSound (sound) {}

Waveform::~Waveform() = default;

void Waveform::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    g.setColour (juce::Colour (backgroundArgb));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);

    const auto columns = std::max (width - 2 * inset, 0);
    const auto drawHeight = std::max (getHeight() - 2 * inset, 0);
    const auto centre = drawHeight / 2 + inset;
    // A component no wider than two insets gives right equal to inset, which skips the centre
    // line.
    const auto right = width > 2 * inset ? width - inset : inset;
    if (right > inset)
    {
        g.setColour (colourLine);
        g.fillRect (inset, centre, right - inset, 1);
    }

    if (displayedSound != nullptr && columns > 0)
        paintColumns (g, columns, drawHeight, centre);
}

void Waveform::paintColumns (juce::Graphics& g, int columns, int drawHeight, int centre) const
{
    const auto& samples = displayedSound->getSamples();
    const auto scale = (float)drawHeight / sampleSpan;
    g.setColour (colourAccent);
    for (int i = 0; i < columns; ++i)
    {
        // Wider than one sample per column, neighbouring columns repeat a sample instead of leaving gaps.
        const auto start = (int)((std::int64_t)i * sampleCount / columns);
        // When there are more columns than samples a slice could be empty; forcing at least one
        // sample keeps minmax_element off an empty range.
        const auto end = std::max ((int)((std::int64_t) (i + 1) * sampleCount / columns), start + 1);
        const auto [lo, hi] = std::minmax_element (samples.begin() + start, samples.begin() + end);
        // Screen y grows downwards, so subtracting puts positive samples above the centre; the
        // extra pixel on bottom lets a flat slice still paint a 1-pixel bar.
        const auto top = (float)centre - (float)*hi * scale;
        const auto bottom = (float)centre - (float)*lo * scale + 1.0f;
        if (top < bottom)
            g.fillRect (juce::Rectangle<float> ((float)(inset + i), top, 1.0f, bottom - top));
    }
}

} // namespace PulzConfig
