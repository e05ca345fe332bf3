#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PulzConfig
{

// The tool's only look-and-feel: the dark palette of Palette.h registered with JUCE, the tool's fonts, and
// the special drawing that component identifiers and names select. Created on the message thread before any
// component and destroyed after all of them.
class Theme final : public juce::LookAndFeel_V4
{
public:
    // Component identifiers and names that select special drawing; compared in full.
    static constexpr const char* tabId = "tab";
    static constexpr const char* meterId = "meter";
    static constexpr const char* choiceId = "choice";
    static constexpr const char* editId = "edit";
    static constexpr const char* tempoStepName = "tempo-step";
    static constexpr const char* tempoFineName = "tempo-fine";

    Theme();
    ~Theme() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

private:
    void applyColours();
    void drawTabBackground (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> area,
                            bool highlighted, bool down);
    void drawPlainBackground (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> area,
                              juce::Colour fill);
    void drawChoiceText (juce::Graphics& g, juce::TextButton& button);

    juce::String typefaceName;
};

} // namespace PulzConfig
