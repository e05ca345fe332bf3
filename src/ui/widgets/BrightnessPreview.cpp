/*
 * Draws a preview of three seven-segment digits whose lit brightness follows a value from 100 to
 * 800. setBrightness clamps the value, maps it to a target level and starts the timer.
 * timerCallback moves the shown level a fixed fraction towards the target on each tick and stops
 * once it is close enough. paint draws the rounded body and centres the digits, and paintDigit
 * draws all seven segments of each digit. Lit segments use the current level as alpha, and unlit
 * ones a faint fixed level.
 */
#include "ui/widgets/BrightnessPreview.h"

#include "ui/widgets/Palette.h"

#include <algorithm>
#include <cmath>

namespace PulzConfig
{
namespace
{
static constexpr float cornerRadius = 5.0f;
static constexpr float outlineWidth = 1.0f;
static constexpr float border = 1.0f;
static constexpr float verticalRoom = 12.0f; // kept free above and below the digits together
static constexpr float maxDigitHeight = 28.0f;
static constexpr float digitWidthRatio = 0.52f;
static constexpr float gapRatio = 0.21f;
static constexpr float segmentInset = 2.0f; // segments stop short of the corners, as on a real display
static constexpr float segmentThickness = 2.4f;
static constexpr int digitCount = 3;

juce::uint8 alphaByte (float alpha)
{
    // Example: level 0.56 gives 142.8, which rounds to 143; results outside 0..255 are clamped.
    return (juce::uint8)juce::jlimit (0, 255, (int)std::lround (alpha * 255.0f));
}

float levelFor (std::int32_t value)
{
    // Linear map from 100..800 onto 0.12..1.0. For example, 450 gives 350 * 0.88 / 700 + 0.12 =
    // 0.56.
    return (float)(value - BrightnessPreview::lowestValue) *
               (BrightnessPreview::highestLevel - BrightnessPreview::lowestLevel) /
               (float)(BrightnessPreview::highestValue - BrightnessPreview::lowestValue) +
           BrightnessPreview::lowestLevel;
}

// The digit at position k (0 hundreds, 1 tens, 2 units).
int digitAt (std::int32_t value, int k)
{
    static constexpr int divisors[digitCount]{100, 10, 1};
    // Example: value 450 with k 1 gives 450 / 10 = 45, and 45 % 10 = 5.
    return value / divisors[k] % 10;
}
} // namespace

BrightnessPreview::BrightnessPreview()
{
    setComponentID ("brightness-preview");
    setAccessible (false);
}

BrightnessPreview::~BrightnessPreview()
{
    // Stopped here so that no tick can run while the component is being destroyed.
    stopTimer();
}

void BrightnessPreview::setBrightness (std::int32_t newValue)
{
    const auto limited = juce::jlimit (lowestValue, highestValue, newValue);
    // An unchanged value returns early, so a running fade is not restarted.
    if (limited == value)
        return;
    value = limited;
    targetLevel = levelFor (value);
    startTimer (fadeIntervalMs);
    repaint();
}

void BrightnessPreview::timerCallback()
{
    // Easing by 0.28 of what remains: from 0.12 towards 1.0, the first tick adds 0.2464, reaching
    // 0.3664.
    level += (targetLevel - level) * fadeFraction;
    // The level snaps to the target once it is within 0.002, because the easing alone would never
    // quite arrive.
    if (std::abs (targetLevel - level) < fadeSnap)
    {
        level = targetLevel;
        stopTimer();
    }
    repaint();
}

void BrightnessPreview::paint (juce::Graphics& g)
{
    const auto width = std::max ((float)getWidth() - 2.0f * border, 0.0f);
    const auto height = std::max ((float)getHeight() - 2.0f * border, 0.0f);
    const juce::Rectangle<float> body (border, border, width, height);
    g.setColour (colourWindow);
    g.fillRoundedRectangle (body, cornerRadius);
    g.setColour (colourLine);
    g.drawRoundedRectangle (body, cornerRadius, outlineWidth);

    // Example: a height of 40 leaves min(40 - 12, 28) = 28, giving digits 14.56 wide with 5.88
    // gaps.
    const auto digitHeight = std::min (height - verticalRoom, maxDigitHeight);
    if (digitHeight <= 0.0f)
        return; // too low for any digit
    const auto digitWidth = digitWidthRatio * digitHeight;
    const auto gap = gapRatio * digitHeight;
    const auto top = height / 2.0f + border - digitHeight / 2.0f;
    // The row of three digits and two gaps is centred. With a digit height of 28 the row is 55.44
    // wide.
    const auto firstLeft = width / 2.0f + border - (2.0f * gap + digitCount * digitWidth) / 2.0f;
    for (int k = 0; k < digitCount; ++k)
        paintDigit (g, digitAt (value, k), firstLeft + (float)k * (digitWidth + gap), digitWidth, top,
                    digitHeight);
}

void BrightnessPreview::paintDigit (juce::Graphics& g, int digit, float left, float width, float top,
                                    float height) const
{
    const auto m = left;
    const auto o = left + width;
    const auto bottom = top + height;
    const auto middle = top + height / 2.0f;
    const auto s = segmentInset;
    const std::array<juce::Line<float>, 7> segments{{
        {m + s, top, o - s, top},       // a
        {o, top + s, o, middle - s},    // b
        {o, middle + s, o, bottom - s}, // c
        {m + s, bottom, o - s, bottom}, // d
        {m, middle + s, m, bottom - s}, // e
        {m, top + s, m, middle - s},    // f
        {m + s, middle, o - s, middle}, // g
    }};

    // Value is clamped to 100..800, so each digit is 0 to 9 and stays inside the table.
    const auto code = digitSegments[(size_t)digit];
    for (size_t bit = 0; bit < segments.size(); ++bit)
    {
        // Bit k of the code selects segment k in the array's a to g order.
        const auto lit = (code >> bit) & 1;
        g.setColour (colourAccent.withAlpha (alphaByte (lit ? level : unlitLevel)));
        g.drawLine (segments[bit], segmentThickness);
    }
}

} // namespace PulzConfig
