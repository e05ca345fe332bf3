#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PulzConfig
{

// Offers a newer version of the tool: "Download update" (result 1) or "Not now" (result 0, also Escape),
// with a tick box to stop the reminder for this version. It owns the tick box for its whole life, so the
// answer's handler can read it after the window has left its modal state.
class ToolUpdatePrompt final : public juce::AlertWindow
{
public:
    static constexpr int downloadResult = 1;
    static constexpr int notNowResult = 0;
    static constexpr int tickBoxWidth = 460;
    static constexpr int tickBoxHeight = 30;

    // Centred over owner, which must outlive the prompt.
    ToolUpdatePrompt (const juce::String& version, juce::Component* owner);
    ~ToolUpdatePrompt() override;

    bool isDoNotAskTicked() const { return doNotAskToggle.getToggleState(); }
    juce::ToggleButton& getDoNotAskToggle() { return doNotAskToggle; }

private:
    juce::ToggleButton doNotAskToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolUpdatePrompt)
};

} // namespace PulzConfig
