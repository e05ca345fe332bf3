#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace PulzConfig::WidgetTestSupport
{

// JUCE's GUI singletons for the whole test program, set up once and torn down before main returns.
class GuiEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

inline ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment (new GuiEnvironment);

// Drawn where a widget paints nothing, so untouched pixels are easy to tell apart.
inline const juce::Colour backdrop{0xff000000};

// Paints the component and its children, as the window would, onto an opaque backdrop.
inline juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::RGB, std::max (component.getWidth(), 1),
                       std::max (component.getHeight(), 1), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    component.paintEntireComponent (g, true);
    return image;
}

// What a colour with alpha looks like when drawn over an opaque one.
inline juce::Colour over (juce::Colour top, juce::Colour below)
{
    return below.overlaidWith (top);
}

inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen()) &&
        close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (false).toStdString()
                                         << ", expected " << expected.toDisplayString (false).toStdString();
}

// The bounding box of the pixels in area that differ from the given colour, if any.
inline std::optional<juce::Rectangle<int>> pixelsUnlike (const juce::Image& image, juce::Rectangle<int> area,
                                                         juce::Colour colour)
{
    std::optional<juce::Rectangle<int>> found;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!colourNear (image.getPixelAt (x, y), colour, 8))
                found = found ? found->getUnion ({x, y, 1, 1}) : juce::Rectangle<int> (x, y, 1, 1);
    return found;
}

// Full block glyphs: a few pixels in from their left edge they are covered completely, so they show the
// exact text colour.
inline const juce::String solidText =
    juce::String::charToString (0x2588) + juce::String::charToString (0x2588);

// A desktop window that exists only in memory. Keyboard focus needs a component on the desktop; this one
// needs neither a display nor a window manager, so focus tests run the same with and without X.
class HeadlessPeer final : public juce::ComponentPeer
{
public:
    HeadlessPeer (juce::Component& owner, int windowStyle) : ComponentPeer (owner, windowStyle) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> position) override
    {
        return position + bounds.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal (juce::Point<float> position) override
    {
        return position - bounds.getPosition().toFloat();
    }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> position, bool) const override
    {
        return bounds.withZeroOrigin().contains (position);
    }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (ComponentPeer*) override {}
    bool isFocused() const override { return focused; }
    void grabFocus() override { focused = true; }
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
    bool focused = false;
};

// A window on the (headless) desktop that gives one child the keyboard focus.
class FocusHost final : public juce::Component
{
public:
    explicit FocusHost (juce::Component& child)
    {
        setSize (400, 200);
        addAndMakeVisible (child);
        setVisible (true);
        addToDesktop (0);
        child.grabKeyboardFocus();
    }

    ~FocusHost() override
    {
        removeAllChildren();
        removeFromDesktop();
    }

protected:
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return new HeadlessPeer (*this, styleFlags);
    }
};

} // namespace PulzConfig::WidgetTestSupport
