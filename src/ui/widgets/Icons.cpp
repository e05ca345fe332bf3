#include "ui/widgets/Icons.h"

#include "core/DeviceType.h"

#include <array>
#include <cstring>
#include <memory>

namespace PulzConfig
{
namespace
{
using ParsedIcons = std::array<std::unique_ptr<juce::DrawableComposite>, Icon::count>;

// An SVG text parses into a composite whose content area is the SVG's view box.
std::unique_ptr<juce::DrawableComposite> parse (const Drawing& drawing)
{
    auto parsed = juce::Drawable::createFromImageData (drawing.svg, std::strlen (drawing.svg));
    if (dynamic_cast<juce::DrawableComposite*> (parsed.get()) == nullptr)
        return {};
    return std::unique_ptr<juce::DrawableComposite> (
        static_cast<juce::DrawableComposite*> (parsed.release()));
}

// Fits the view box, not the artwork's own bounds, so that a point of the drawing lands at the same fraction
// of the area whatever the artwork leaves empty near its edges.
void drawFitted (juce::Graphics& g, const juce::DrawableComposite& drawing, juce::Rectangle<float> area)
{
    const juce::RectanglePlacement placement (juce::RectanglePlacement::centred);
    drawing.draw (g, 1.0f, placement.getTransformToFit (drawing.getContentArea(), area));
}

ParsedIcons parseIcons()
{
    ParsedIcons parsed;
    for (size_t i = 0; i < parsed.size(); ++i)
        parsed[i] = parse (iconDrawings[i]);
    return parsed;
}

juce::Image renderPhoto (const Drawing& drawing)
{
    juce::Image photo (juce::Image::ARGB, photoSize, photoSize, true);
    if (const auto parsed = parse (drawing))
    {
        juce::Graphics g (photo);
        drawFitted (g, *parsed, photo.getBounds().toFloat());
    }
    return photo;
}
} // namespace

void drawIcon (juce::Graphics& g, int index, juce::Rectangle<float> area)
{
    // A function-local static is initialised once even when two threads paint at the same time.
    static const ParsedIcons icons = parseIcons();
    if (index < 0 || index >= Icon::count)
        return;
    if (const auto& icon = icons[(size_t)index])
        drawFitted (g, *icon, area);
}

juce::Image devicePhoto (std::uint16_t deviceType)
{
    const auto& drawing = deviceType == DeviceType::quartavel ? quartavelPhoto : pulz2Photo;
    const auto hash = juce::String (drawing.name).hashCode64();
    auto photo = juce::ImageCache::getFromHashCode (hash);
    if (!photo.isValid())
    {
        photo = renderPhoto (drawing);
        juce::ImageCache::addImageToCache (photo, hash);
    }
    return photo;
}

} // namespace PulzConfig
