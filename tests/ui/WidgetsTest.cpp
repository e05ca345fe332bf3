/*
 * Tests three widgets, Waveform, BrightnessPreview and TempoSteps, by painting them and probing
 * pixels or by inspecting their child buttons. BrightnessPreviewTestAccess calls the preview's
 * timer callback directly, so a fade advances one tick at a time with no timer running. The
 * waveform fixture builds its sound from a per-sample function and paints once in its constructor.
 * The preview fixture knows the digit geometry of a 120 x 70 preview and derives one probe point
 * per segment. The steps fixture records every step that a button reports.
 */
#include "ui/WidgetTestSupport.h"

#include "sound/AudioClickProcessor.h"
#include "support/GuiTestSupport.h"
#include "ui/widgets/BrightnessPreview.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/TempoSteps.h"
#include "ui/widgets/Waveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace PulzConfig
{

// Drives the preview's fade without waiting for its timer.
class BrightnessPreviewTestAccess
{
public:
    // Holds a reference, so the preview must outlive this object, as it does in PreviewFixture,
    // where the preview is declared first.
    explicit BrightnessPreviewTestAccess (BrightnessPreview& p) : preview (p) {}

    // One call advances the fade by exactly one step.
    void tick() { preview.timerCallback(); }
    float targetLevel() const { return preview.targetLevel; }
    // The tests treat the timer stopping as the end of the fade.
    bool fading() const { return preview.isTimerRunning(); }

private:
    BrightnessPreview& preview;
};

namespace
{

using namespace WidgetTestSupport;

// ---- waveform ------------------------------------------------------------------------------------------

const juce::Colour waveformBackground{Waveform::backgroundArgb};

struct WaveformFixture
{
    // sound is declared before waveform, so it exists when the waveform is built from it. It is
    // filled only afterwards, before the paint at the end of this constructor.
    WaveformFixture (int width, int height, std::function<int (int index)> sampleAt = nullptr)
        : waveform (sound)
    {
        // Without a function, sound stays empty; this is the empty-sound case.
        if (sampleAt)
        {
            // The array starts zeroed; each slot then takes sampleAt of its index, cast to 16
            // bits.
            Kestrin::AudioClickProcessor::Samples samples{};
            for (int i = 0; i < (int)samples.size(); ++i)
                samples[(size_t)i] = (std::int16_t)sampleAt (i);
            auto click = std::make_shared<Kestrin::AudioClickProcessor>();
            click->setRaw (samples);
            sound = click;
        }
        waveform.setSize (width, height);
        // Painted once here, so every test inspects the same fixed image.
        image = paintToImage (waveform);
    }

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

    // The rows of column x that are drawn in the accent colour.
    std::vector<int> accentRows (int x) const
    {
        std::vector<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (colourNear (at (x, y), colourAccent))
                rows.push_back (y);
        return rows;
    }

    // Inside the rounded corners, where the background is solid.
    juce::Rectangle<int> interior() const { return waveform.getLocalBounds().reduced (2); }

    std::shared_ptr<const Kestrin::AudioClickProcessor> sound;
    Waveform waveform;
    juce::Image image;
};

TEST (Waveform, SixteenPixelsOrNarrowerDrawOnlyTheBackground)
{
    // For widths of 16 and below even loud samples leave the interior untouched.
    for (int width : {16, 12, 5})
    {
        WaveformFixture w (width, 40, [] (int) { return 20000; });
        EXPECT_EQ (pixelsUnlike (w.image, w.interior(), waveformBackground), std::nullopt) << width;
    }
}

TEST (Waveform, AnEmptySoundShowsTheCentreLineOnly)
{
    WaveformFixture w (100, 40); // centre row 40 - 16 = 24, halved, plus 8
    // 100 - 16 = 84 px wide from x 8 to 91, one row high: an 8 px margin on each side.
    EXPECT_EQ (pixelsUnlike (w.image, w.interior(), waveformBackground), juce::Rectangle<int> (8, 20, 84, 1));
    EXPECT_TRUE (colourNear (w.at (8, 20), colourLine));
    EXPECT_TRUE (colourNear (w.at (91, 20), colourLine));
}

TEST (Waveform, EachColumnSpansTheSmallestToTheLargestOfItsSamples)
{
    // 64 columns of 64 samples each; 64 rows for the whole 16-bit range, so 1024 per row; centre row 40.
    WaveformFixture w (80, 80,
                       [] (int i)
                       {
                           const auto column = i / 64;
                           if (column == 1)
                               return i % 64 == 10 ? 10240 : i % 64 == 50 ? -5120 : 0;
                           if (column == 2)
                               return -32768;
                           return 0;
                       });
    // Column 1 at x 9: 10240 / 1024 = 10 rows above 40 gives row 30, and -5120 is 5 rows below,
    // row 45, so the bar spans rows 30 to 45.
    std::vector<int> expected;
    for (int y = 30; y < 46; ++y)
        expected.push_back (y);
    EXPECT_EQ (w.accentRows (9), expected) << "positive samples go up";
    EXPECT_EQ (w.accentRows (8), std::vector<int> ({40})) << "silence is one pixel on the centre line";
    // Column 2 holds -32768 only: 32 rows below 40 gives row 72, the bottom of the 64-row range.
    EXPECT_EQ (w.accentRows (10), std::vector<int> ({72}));
    EXPECT_EQ (w.accentRows (71), std::vector<int> ({40})) << "the last column";
    EXPECT_TRUE (colourNear (w.at (72, 40), waveformBackground))
        << "neither bar nor line right of the columns";
}

TEST (Waveform, WiderThanTheSoundColumnsRepeatSingleSamples)
{
    // 8192 columns: columns 2k and 2k + 1 both show sample k alone, never a bar to its neighbour.
    WaveformFixture w (2 * Kestrin::AudioClickProcessor::sampleCount + 16, 80,
                       [] (int i) { return i % 2 == 0 ? 10240 : -10240; });
    // ±10240 is 10 rows from the centre row 40, giving rows 30 and 50.
    const std::vector<int> high{30}, low{50};
    for (int column : {0, 1, 2, 3, 8190, 8191})
        EXPECT_EQ (w.accentRows (8 + column), column / 2 % 2 == 0 ? high : low) << column;
}

// ---- brightness preview --------------------------------------------------------------------------------

juce::Colour segmentColour (float alpha)
{
    // Alpha is rounded to a byte before compositing over the window colour, as a stored alpha
    // would be.
    return over (colourAccent.withAlpha ((juce::uint8)std::lround (alpha * 255.0f)), colourWindow);
}

// A preview 120 x 70: digits 28 high from row 21 to 49 (middle 35), 14.56 wide, the first at x 32.28 and
// each next 20.44 further right.
struct PreviewFixture
{
    static constexpr float firstLeft = 32.28f, pitch = 20.44f, digitWidth = 14.56f;
    static constexpr int top = 21, middle = 35, bottom = 49;

    PreviewFixture() { preview.setSize (120, 70); }

    void fadeToEnd()
    {
        // The 100-tick limit ends the loop even if the fade never stops.
        for (int i = 0; i < 100 && access.fading(); ++i)
            access.tick();
    }

    // One pixel inside each of the seven segments a to g of digit k, in bit order.
    static std::vector<juce::Point<int>> segmentProbes (int k)
    {
        // m and o are the left and right edges of digit k; the probes below follow the a to g
        // order of the segment bits.
        const auto m = firstLeft + (float)k * pitch;
        const auto o = m + digitWidth;
        const auto left = (int)m, right = (int)o, centre = (int)((m + o) / 2.0f);
        const auto upper = (top + middle) / 2, lower = (middle + bottom) / 2;
        return {{centre, top}, {right, upper}, {right, lower},  {centre, bottom},
                {left, lower}, {left, upper},  {centre, middle}};
    }

    BrightnessPreview preview;
    BrightnessPreviewTestAccess access{preview};
};

TEST (BrightnessPreview, ShowsTheValueAsSevenSegmentDigitsAtTheLevel)
{
    struct Case
    {
        std::int32_t brightness;
        std::vector<int> digits;
        float litAlpha;
    };
    // A lit segment's alpha depends on the value: 100 gives 0.12, 800 gives 1.0. An unlit segment
    // is drawn at 0.035.
    const std::vector<Case> cases{{100, {1, 0, 0}, 0.12f}, {800, {8, 0, 0}, 1.0f}, {500, {5, 0, 0}, 0.6229f}};
    for (const auto& c : cases)
    {
        PreviewFixture f;
        f.preview.setBrightness (c.brightness);
        f.fadeToEnd();
        const auto image = paintToImage (f.preview);
        EXPECT_EQ (f.preview.getValue(), c.brightness);
        for (int k = 0; k < 3; ++k)
        {
            // Bit i of the code is segment i, with a as bit 0.
            const auto code = BrightnessPreview::digitSegments[(size_t)c.digits[(size_t)k]];
            const auto probes = PreviewFixture::segmentProbes (k);
            for (int bit = 0; bit < 7; ++bit)
            {
                const auto expected = segmentColour ((code >> bit) & 1 ? c.litAlpha : 0.035f);
                EXPECT_TRUE (
                    colourNear (image.getPixelAt (probes[(size_t)bit].x, probes[(size_t)bit].y), expected))
                    << c.brightness << " digit " << k << " segment "
                    << "abcdefg"[bit];
            }
        }
        EXPECT_TRUE (colourNear (image.getPixelAt (10, 35), colourWindow)) << "beside the digits";
    }
}

TEST (BrightnessPreview, DigitsAre28HighAt70And16HighAt30)
{
    // Fully lit rows in the middle column of the first digit of 800: two rows each for a, g and d.
    struct Case
    {
        int height, column, top, middle, bottom;
    };
    // Column 39 is the middle of the first digit at height 70: (32.28 + 46.84) / 2 rounds down to
    // 39.
    for (const auto& c : {Case{70, 39, 21, 35, 49}, Case{30, 48, 7, 15, 23}})
    {
        BrightnessPreview preview;
        BrightnessPreviewTestAccess access (preview);
        preview.setSize (120, c.height);
        preview.setBrightness (800);
        while (access.fading())
            access.tick();
        const auto image = paintToImage (preview);

        std::set<int> rows;
        for (int y = 0; y < c.height; ++y)
            if (colourNear (image.getPixelAt (c.column, y), colourAccent))
                rows.insert (y);
        // Each horizontal segment covers its own row and the one above it.
        EXPECT_EQ (rows, std::set<int> ({c.top - 1, c.top, c.middle - 1, c.middle, c.bottom - 1, c.bottom}))
            << c.height;
    }
}

TEST (BrightnessPreview, FadesToTheNewLevelOnTheNineteenthTick)
{
    PreviewFixture f;
    EXPECT_FALSE (f.access.fading());
    f.preview.setBrightness (800);
    EXPECT_TRUE (f.access.fading());
    EXPECT_FLOAT_EQ (f.access.targetLevel(), 1.0f);
    // A new preview already shows 100 at level 0.12, so the fade starts from there.
    EXPECT_FLOAT_EQ (f.preview.getLevel(), 0.12f) << "the fade starts from where it was";

    // After 18 ticks the fade is still running and below the target; the 19th tick ends it.
    for (int i = 0; i < 18; ++i)
        f.access.tick();
    EXPECT_TRUE (f.access.fading());
    EXPECT_LT (f.preview.getLevel(), 1.0f);
    f.access.tick();
    EXPECT_FALSE (f.access.fading());
    EXPECT_EQ (f.preview.getLevel(), f.access.targetLevel()) << "the last step lands on the target";
    EXPECT_FLOAT_EQ (f.preview.getLevel(), 1.0f);
}

TEST (BrightnessPreview, ANewValueDuringAFadeOnlyMovesTheTarget)
{
    PreviewFixture f;
    f.preview.setBrightness (800);
    for (int i = 0; i < 3; ++i)
        f.access.tick();
    const auto level = f.preview.getLevel();
    ASSERT_GT (level, 0.5f);

    // Changing the value mid-fade keeps the current level and only changes the target.
    f.preview.setBrightness (100);
    EXPECT_EQ (f.preview.getLevel(), level);
    EXPECT_FLOAT_EQ (f.access.targetLevel(), 0.12f);
    f.access.tick();
    EXPECT_LT (f.preview.getLevel(), level);
    f.fadeToEnd();
    EXPECT_FLOAT_EQ (f.preview.getLevel(), 0.12f);
}

TEST (BrightnessPreview, KeepsItsValueInRangeAndIgnoresTheSameValue)
{
    PreviewFixture f;
    f.preview.setBrightness (100);
    EXPECT_FALSE (f.access.fading()) << "100 is already shown";

    // 2600 is clamped to 800 and -5 to 100.
    f.preview.setBrightness (2600);
    EXPECT_EQ (f.preview.getValue(), 800);
    EXPECT_FLOAT_EQ (f.access.targetLevel(), 1.0f);
    f.preview.setBrightness (-5);
    EXPECT_EQ (f.preview.getValue(), 100);

    EXPECT_EQ (f.preview.getComponentID(), "brightness-preview");
    EXPECT_FALSE (f.preview.isAccessible());
}

// ---- tempo steps ---------------------------------------------------------------------------------------

struct StepsFixture
{
    // The callback records each step in order; reported is declared before steps, so it exists
    // when the widget is built.
    explicit StepsFixture (int sign) : steps (sign, [this] (std::int32_t step) { reported.push_back (step); })
    {
    }

    juce::TextButton& button (const juce::String& name)
    {
        for (auto* child : steps.getChildren())
            if (child->getName() == name)
                return *dynamic_cast<juce::TextButton*> (child);
        // The first child is returned only so that a reference can be handed back after the
        // failure.
        ADD_FAILURE() << "no button " << name;
        return *dynamic_cast<juce::TextButton*> (steps.getChildren().getFirst());
    }

    juce::TextButton& big() { return button ("tempo-step"); }
    juce::TextButton& small() { return button ("tempo-fine"); }

    std::vector<std::int32_t> reported;
    TempoSteps steps;
};

TEST (TempoSteps, LaysOutTheBigButtonOverTheSmallOne)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> big, small;
    };
    // At 100 x 112 the 64 px big button is centred at (100 - 64) / 2 = 18 and the 48 px small one
    // at 26. The stack is 64 + 6 + 34 = 104 high, so it starts at y 4. At 40 wide both shrink to
    // 40. At 49 x 111 the big button keeps all 49, the small one keeps 48 at x 0, and (111 - 104)
    // / 2 rounds to 3.
    const std::vector<Case> cases{
        {100, 112, {18, 4, 64, 64}, {26, 74, 48, 34}},
        {40, 112, {0, 4, 40, 64}, {0, 74, 40, 34}},
        {49, 111, {0, 3, 49, 64}, {0, 73, 48, 34}}, // halves round toward zero
    };
    for (const auto& c : cases)
    {
        StepsFixture f (1);
        f.steps.setSize (c.width, c.height);
        EXPECT_EQ (f.big().getBounds(), c.big) << c.width << " x " << c.height;
        EXPECT_EQ (f.small().getBounds(), c.small) << c.width << " x " << c.height;
    }
}

TEST (TempoSteps, ButtonsReportTheirSignedStepInHundredths)
{
    struct Case
    {
        int sign;
        const char* text;
        const char* bigTitle;
        const char* smallTitle;
        std::vector<std::int32_t> reported; // big, then small
    };
    const std::vector<Case> cases{
        {TempoSteps::slower, "-", "Decrease tempo by one BPM", "Decrease tempo by 0.01 BPM", {-100, -1}},
        {TempoSteps::faster, "+", "Increase tempo by one BPM", "Increase tempo by 0.01 BPM", {100, 1}},
    };
    for (const auto& c : cases)
    {
        StepsFixture f (c.sign);
        EXPECT_EQ (f.steps.getComponentID(), "edit") << "the draft-editing rule enables it";
        EXPECT_EQ (f.big().getButtonText(), c.text);
        EXPECT_EQ (f.small().getButtonText(), c.text);
        EXPECT_EQ (f.big().getTitle(), c.bigTitle);
        EXPECT_EQ (f.small().getTitle(), c.smallTitle);
        EXPECT_TRUE (f.big().getWantsKeyboardFocus());
        EXPECT_EQ (f.big().findColour (juce::TextButton::buttonColourId), colourAccent);
        EXPECT_EQ (f.small().findColour (juce::TextButton::textColourOffId), colourInk);

        f.big().triggerClick();
        // Pumping after each click makes the big step arrive before the small one, matching the
        // expected order.
        TestSupport::pump();
        f.small().triggerClick();
        TestSupport::pump();
        EXPECT_EQ (f.reported, c.reported) << c.text;
    }
}

} // namespace
} // namespace PulzConfig
