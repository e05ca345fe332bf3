/*
 * Checks the icon drawings, the device photos and the Diagram widget, which draws connection
 * sketches from the edit state's draft settings. Text tests call Diagram's static text helpers on
 * a SettingsImage built by draftWith with a few bytes set. Paint tests build a DiagramFixture,
 * change its state's draft, render it to an image and probe pixels, where a pixel counts as lit
 * when its brightness is above one half. The probe positions follow from the fixed size each test
 * gives the widget, so moving Diagram's layout means moving these probes.
 */
#include "ui/WidgetTestSupport.h"

#include "core/DeviceType.h"
#include "resources/Drawings.h"
#include "ui/widgets/Diagram.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace PulzConfig
{
namespace
{

using namespace WidgetTestSupport;

// Byte offsets in the settings image that the diagram reads for the input mode and for the analog
// output mode, tip and ring.
constexpr int inputModeByte = 5;
constexpr int analogModeByte = 7;
constexpr int analogTipByte = 8;
constexpr int analogRingByte = 9;

bool lit (juce::Colour c)
{
    // Brightness above one half counts as drawn artwork.
    return c.getBrightness() > 0.5f;
}

// A diagram of one kind over a draft the test changes, painted as the window would.
struct DiagramFixture
{
    // The device pointer is optional; the diagram is given the fixture's own state, which tests
    // change before painting.
    DiagramFixture (std::int32_t kind, int width, int height, const DeviceInfo* device = nullptr)
        : diagram (state, kind, device)
    {
        diagram.setSize (width, height);
    }

    juce::Image paint() { return paintToImage (diagram); }

    // Declared before diagram so that it is constructed first, since the diagram's constructor
    // takes it.
    EditState state;
    Diagram diagram;
};

SettingsImage draftWith (std::initializer_list<std::pair<int, std::uint8_t>> bytes)
{
    // Bytes not listed keep the values of a default SettingsImage.
    SettingsImage image;
    for (auto [index, value] : bytes)
        image.bytes[(size_t)index] = value;
    return image;
}

// ---- the drawings ---------------------------------------------------------------------------------------

TEST (Drawings, EachParsesWithItsViewBoxAspectAndIsWhiteArtwork)
{
    // Expected width-to-height ratio of each icon's view box, by icon index, with 0.001 allowed
    // either way.
    static constexpr double aspects[Icon::count]{
        4.175, 1.860, 1.0, 0.987, 0.784, 0.784, 6.127, 4.244, 621.239 / 250.072, 0.896, 1.418};
    std::set<std::string> names;
    for (int i = 0; i < Icon::count; ++i)
    {
        const auto& drawing = iconDrawings[(size_t)i];
        SCOPED_TRACE (drawing.name);
        // insert returns false in .second for a name already seen.
        EXPECT_TRUE (names.insert (drawing.name).second) << "duplicate name";
        EXPECT_TRUE (juce::String (drawing.name).endsWith (".svg"));

        // strlen requires each svg string to be null-terminated.
        const auto parsed = juce::Drawable::createFromImageData (drawing.svg, std::strlen (drawing.svg));
        auto* composite = dynamic_cast<juce::DrawableComposite*> (parsed.get());
        ASSERT_NE (composite, nullptr);
        const auto viewBox = composite->getContentArea();
        EXPECT_NEAR (viewBox.getWidth() / viewBox.getHeight(), aspects[i], 0.001);
        // The artwork's bounds may exceed the view box by at most half a unit on each side.
        EXPECT_TRUE (viewBox.expanded (0.5f).contains (composite->getDrawableBounds()))
            << "artwork inside its view box";

        // A cleared transparent 200 x 200 image, so only drawn pixels carry alpha.
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        {
            juce::Graphics g (image);
            drawIcon (g, i, image.getBounds().toFloat());
        }
        // Counts pixels with alpha over 200 and requires each to be near white; more than 200 of
        // the 40000 must be covered.
        int covered = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 200)
                {
                    ++covered;
                    EXPECT_TRUE (colourNear (c, juce::Colours::white)) << "at " << x << ", " << y;
                }
        EXPECT_GT (covered, 200) << "drawIcon draws the drawing";
    }
}

TEST (Drawings, PhotosAreSquareAndTellTheModelsApart)
{
    const auto quartavel = devicePhoto (DeviceType::quartavel);
    const auto pulz2 = devicePhoto (DeviceType::pulz2);
    // Both photos must be photoSize square and opaque at the centre, and they must differ at 128,
    // 80.
    for (const auto& photo : {quartavel, pulz2})
    {
        EXPECT_EQ (photo.getWidth(), photoSize);
        EXPECT_EQ (photo.getHeight(), photoSize);
        EXPECT_GT (photo.getPixelAt (photoSize / 2, photoSize / 2).getAlpha(), 200)
            << "the device fills the middle";
    }
    EXPECT_NE (quartavel.getPixelAt (128, 80), pulz2.getPixelAt (128, 80));
    // A type value outside the known models draws the same photo as the Pulz II.
    EXPECT_EQ (devicePhoto (7).getPixelAt (128, 80), pulz2.getPixelAt (128, 80))
        << "unknown types show the Pulz II";
}

// ---- texts ----------------------------------------------------------------------------------------------

TEST (DiagramTexts, InputSourceLineFollowsTheInputMode)
{
    struct Case
    {
        std::uint8_t mode;
        const char* text;
    };
    // Mode 3 has no name, so the text reports the stored number.
    for (const auto& c : {Case{0, "Off"}, Case{1, "Pedal"}, Case{2, "Drum pad"}, Case{4, "1 PPQ"},
                          Case{11, "24 PPQ"}, Case{240, "Another Pulz: AUDIO"}, Case{3, "Stored value 3"}})
        EXPECT_EQ (Diagram::inputSourceText (draftWith ({{inputModeByte, c.mode}})), c.text) << (int)c.mode;
}

TEST (DiagramTexts, AnalogPlugShowsTheOutputsOrDinSync)
{
    struct Case
    {
        std::uint8_t mode, tip, ring;
        const char* tipText;
        const char* ringText;
    };
    // The last two rows keep mode 2 and change only tip and ring, yet expect the same texts, so in
    // mode 2 those bytes do not alter the labels.
    for (const auto& c : {Case{0, 8, 10, "Tip / Output 1\n24 PPQ", "Ring / Output 2\nStart pulse"},
                          Case{1, 0, 9, "Tip / Output 1\nOff", "Ring / Output 2\nRun gate"},
                          Case{2, 1, 11, "Tip / Output 1\n24 PPQ clock", "Ring / Output 2\nRun gate"},
                          Case{2, 0, 0, "Tip / Output 1\n24 PPQ clock", "Ring / Output 2\nRun gate"}})
    {
        const auto draft =
            draftWith ({{analogModeByte, c.mode}, {analogTipByte, c.tip}, {analogRingByte, c.ring}});
        EXPECT_EQ (Diagram::tipText (DiagramKind::analogOutputs, draft), c.tipText);
        EXPECT_EQ (Diagram::ringText (DiagramKind::analogOutputs, draft), c.ringText);
    }
}

TEST (DiagramTexts, PedalTipFollowsTheInputMode)
{
    struct Case
    {
        std::uint8_t mode;
        const char* source;
    };
    for (const auto& c : {Case{0, "OFF"}, Case{1, "Pedal 1"}, Case{2, "Drum Pad"}, Case{240, "Pulz sync"},
                          Case{11, "24 PPQ input"}})
    {
        // With analog mode fixed at 2, the tip names the source of the input mode and the ring
        // stays Pedal 2.
        const auto draft = draftWith ({{inputModeByte, c.mode}, {analogModeByte, 2}});
        EXPECT_EQ (Diagram::tipText (DiagramKind::pedalPlug, draft),
                   juce::String ("Tip / ") + c.source + "\n(follows Input Mode)");
        EXPECT_EQ (Diagram::ringText (DiagramKind::pedalPlug, draft), "Ring / Pedal 2");
    }
}

// ---- painting -------------------------------------------------------------------------------------------

// Kind 0 at 900 x 107: the drawing row's middle is at y 74 and the socket's centre at x 865.
constexpr int inputWidth = 900, inputHeight = 107, inputRow = 74, socketX = 865;

TEST (DiagramPaint, ClockInputsDrawTwoPulsesPerClockTick)
{
    struct Case
    {
        std::uint8_t mode;
        int pulses;
    };
    // Mode 11 is the 24 PPQ input from the text tests, so 24 ticks at two pulses each give 48 lit
    // runs; mode 4 is 1 PPQ and gives 2.
    for (const auto& c : {Case{11, 48}, Case{4, 2}, Case{7, 8}})
    {
        DiagramFixture f (DiagramKind::inputSource, inputWidth, inputHeight);
        f.state.draft.bytes[inputModeByte] = c.mode;
        const auto image = f.paint();

        // Along the pulses' tops every pulse is one lit run, and the train ends before x - 60.
        int runs = 0;
        bool wasLit = false;
        for (int x = 0; x < socketX - 60; ++x)
        {
            const bool on = lit (image.getPixelAt (x, inputRow - 22));
            // A run begins where a lit pixel follows an unlit one, so a wide pulse counts only
            // once.
            runs += on && !wasLit ? 1 : 0;
            wasLit = on;
        }
        EXPECT_EQ (runs, c.pulses) << "mode " << (int)c.mode;
        // socketX - 40 is x 825, on the arrow between the pulse train and the socket.
        EXPECT_TRUE (lit (image.getPixelAt (socketX - 40, inputRow))) << "the arrow to the socket";
    }
}

TEST (DiagramPaint, InputSourceIsDrawnLeftOfTheSocketExceptWhenOff)
{
    // Below the headline and left of the socket and its label.
    const juce::Rectangle<int> sourceArea (0, 8 + 25 + 2, socketX - 30 - 2, inputHeight - 35);
    // sourceArea spans x 0 to 833 and y 35 to 107; it must stay all backdrop when the mode is 0
    // and show something in every other mode.
    for (std::uint8_t mode : {0, 1, 2, 240, 11})
    {
        DiagramFixture f (DiagramKind::inputSource, inputWidth, inputHeight);
        f.state.draft.bytes[inputModeByte] = mode;
        const auto image = f.paint();
        EXPECT_EQ (pixelsUnlike (image, sourceArea, backdrop).has_value(), mode != 0) << "mode " << (int)mode;
        // The socket, a 34 px square centred on x 865, y 74, is drawn in every mode.
        EXPECT_TRUE (pixelsUnlike (image, {socketX - 17, inputRow - 17, 34, 34}, backdrop)) << "the socket";
    }
}

TEST (DiagramPaint, ConnectionGuideIgnoresTheDraftAndDrawsTheCableInAccent)
{
    DiagramFixture f (DiagramKind::syncCable, 600, 215);
    const auto startUp = f.paint();
    // Filling every draft byte must not change a single sampled pixel of this kind.
    f.state.draft.bytes.fill (0xF0);
    const auto changed = f.paint();
    // Every third pixel in each direction is compared.
    for (int y = 0; y < 215; y += 3)
        for (int x = 0; x < 600; x += 3)
            ASSERT_EQ (startUp.getPixelAt (x, y), changed.getPixelAt (x, y)) << x << ", " << y;

    // Panels 262.8 wide and 105.8 high: the cable runs across at y 164.8, between the panels at x 318.
    EXPECT_TRUE (colourNear (startUp.getPixelAt (318, 164), colourAccent));
}

TEST (DiagramPaint, PhotoFollowsTheConnectedModel)
{
    DeviceInfo connected;
    // A default DeviceInfo must leave the area all backdrop; later changes to connected show up in
    // the next paint without rebuilding the diagram.
    DiagramFixture f (DiagramKind::devicePhoto, 120, 88, &connected);
    EXPECT_FALSE (pixelsUnlike (f.paint(), {0, 0, 120, 88}, backdrop)) << "no device: nothing";

    connected.deviceType = DeviceType::quartavel;
    const auto quartavel = f.paint();
    EXPECT_TRUE (pixelsUnlike (quartavel, {0, 0, 120, 88}, backdrop));
    connected.deviceType = DeviceType::pulz2;
    const auto pulz2 = f.paint();
    EXPECT_NE (quartavel.getPixelAt (60, 30), pulz2.getPixelAt (60, 30));

    DiagramFixture unconnected (DiagramKind::devicePhoto, 120, 88);
    EXPECT_FALSE (pixelsUnlike (unconnected.paint(), {0, 0, 120, 88}, backdrop)) << "no device record";
}

TEST (DiagramPaint, EveryKindPaintsWhenNarrowerThanItsMargins)
{
    DeviceInfo connected;
    connected.deviceType = DeviceType::pulz2;
    // Steps the kind by one from inputSource to devicePhoto, so it covers every value between
    // those two.
    for (std::int32_t kind = DiagramKind::inputSource; kind <= DiagramKind::devicePhoto; ++kind)
    {
        // A 10 px width is narrower than the margins; painting must simply return, and the widget
        // reports itself as not accessible.
        DiagramFixture f (kind, 10, 40, &connected);
        f.state.draft.bytes[inputModeByte] = 11;
        EXPECT_FALSE (f.diagram.isAccessible());
        f.paint();
    }
}

TEST (DiagramPaint, ArrowHeadPointsTowardsIncreasingX)
{
    // Runs in both directions: the head must sit just before x2, whichever side x1 is on.
    for (auto [x1, x2] : {std::pair{10.0f, 90.0f}, std::pair{90.0f, 10.0f}})
    {
        juce::Image image (juce::Image::RGB, 100, 40, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            drawArrow (g, x1, 20.0f, x2);
        }
        // The probes sit 3 px above the line at y 20 and 3 px on either side of x2.
        EXPECT_TRUE (lit (image.getPixelAt ((int)x2 - 3, 17))) << "head above the line, left of its end";
        EXPECT_FALSE (lit (image.getPixelAt ((int)x2 + 3, 17))) << "nothing beyond the end";
        EXPECT_TRUE (lit (image.getPixelAt (50, 20)));
    }
}

} // namespace
} // namespace PulzConfig
