#include "MainComponentTestAccess.h"

#include <gtest/gtest.h>

using namespace PulzConfig;

namespace
{
constexpr int devicePage = 5;

class BrightnessPreviewWiringTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void SetUp() override
    {
        create();
        ASSERT_TRUE (finishPoll());
    }

    juce::Slider& brightnessSlider()
    {
        for (const auto& b : access->bindings())
            if (b.paramId == Param::brightness)
                return *b.slider;
        ADD_FAILURE() << "no brightness binding";
        return *access->bindings().front().slider;
    }
};

TEST_F (BrightnessPreviewWiringTest, ShowsTheDraftBrightnessBesideItsSlider)
{
    auto& preview = access->brightnessPreview();
    EXPECT_EQ (preview.getValue(), 300) << "the start-up draft stores 2";

    brightnessSlider().setValue (800.0, juce::sendNotificationSync);
    EXPECT_EQ (preview.getValue(), 800);
    main->setDraftValue (Param::brightness, 0);
    EXPECT_EQ (preview.getValue(), 100);

    main->showPage (devicePage);
    auto& slider = brightnessSlider();
    EXPECT_EQ (preview.getParentComponent(), slider.getParentComponent());
    EXPECT_EQ (preview.getY(), slider.getY());
    EXPECT_GT (preview.getX(), slider.getRight());
    EXPECT_NEAR (preview.getWidth() * 2, slider.getWidth(), 8) << "weights 4 and 2";
}

} // namespace
