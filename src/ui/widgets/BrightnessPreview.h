#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace PulzConfig
{

// Imitates the device's three-digit display at the chosen brightness: the value 100 to 800 as seven-segment
// digits whose lit segments fade smoothly to the new brightness, as the display itself would dim or brighten.
class BrightnessPreview final : public juce::Component, private juce::Timer
{
public:
    static constexpr std::int32_t lowestValue = 100;
    static constexpr std::int32_t highestValue = 800;
    static constexpr float lowestLevel = 0.12f; // a dim display stays readable
    static constexpr float highestLevel = 1.0f;
    static constexpr float unlitLevel = 0.035f; // unlit segments still show faintly, as on the device
    static constexpr int fadeIntervalMs = 33;
    static constexpr float fadeFraction = 0.28f; // of the remaining difference, per tick
    static constexpr float fadeSnap = 0.002f;
    // Segment bits of the digits 0 to 9: bit 0 the top segment a, then b to f clockwise, bit 6 the middle g.
    static constexpr std::array<std::uint8_t, 10> digitSegments{0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                                0x6D, 0x7D, 0x07, 0x7F, 0x6F};

    BrightnessPreview();
    ~BrightnessPreview() override;

    // Shows value (limited to 100..800) and fades towards its level; the same value again changes nothing.
    void setBrightness (std::int32_t newValue);

    std::int32_t getValue() const noexcept { return value; }
    float getLevel() const noexcept { return level; }

    void paint (juce::Graphics& g) override;

private:
    friend class BrightnessPreviewTestAccess;

    void timerCallback() override;
    void paintDigit (juce::Graphics& g, int digit, float left, float width, float top, float height) const;

    std::int32_t value = lowestValue;
    float level = lowestLevel;
    float targetLevel = lowestLevel;
};

} // namespace PulzConfig
