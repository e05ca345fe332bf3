/*
 * Tests the update prompt the main window shows for a newer tool version. The prompt's name,
 * description and "do not ask" tick box all carry the offered version. Its two buttons run
 * download left of not now, and a click on download answers with downloadResult. Escape answers
 * with notNowResult, and the tick can still be read afterwards. Each test shows the prompt modally
 * through ShownPrompt, which stores the callback's answer and pumps the message loop until it
 * arrives.
 */
#include "ui/widgets/ToolUpdatePrompt.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace PulzConfig;

namespace
{
// Looks only at direct children and returns the first text button whose text matches exactly, or
// null if none does.
juce::TextButton* findButton (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// A prompt shown modally, as the main window shows it, that records its answer.
struct ShownPrompt
{
    ShownPrompt()
    {
        // Takes focus and passes false for delete-when-dismissed, because the prompt is a member
        // here and must not be deleted by JUCE.
        prompt.enterModalState (true, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }),
                                false);
    }
    // Pumps the message loop once more before the prompt and owner are destroyed.
    ~ShownPrompt() { TestSupport::pump(); }

    bool answered()
    {
        // Since result starts at -1, any stored answer of zero or more counts as answered.
        return TestSupport::pumpUntil ([this] { return result >= 0; });
    }

    juce::Component owner;
    // The owner is declared first so it already exists when the prompt takes its address and is
    // destroyed after the prompt.
    ToolUpdatePrompt prompt{"1.0.2", &owner};
    int result = -1;
};

TEST (ToolUpdatePrompt, NamesTheVersionExactly)
{
    ShownPrompt shown;
    auto& prompt = shown.prompt;
    EXPECT_EQ (prompt.getName(), "Config Tool update available");
    EXPECT_EQ (prompt.getDescription(),
               "Config Tool update available. Kestrin Config Tool 1.0.2 is available. Please "
               "install the new version. You can keep using this version for now.");
    auto& toggle = prompt.getDoNotAskToggle();
    EXPECT_EQ (toggle.getButtonText(), "Do not ask me again for version 1.0.2");
    EXPECT_EQ (toggle.getName(), "");
    EXPECT_EQ (toggle.getWidth(), ToolUpdatePrompt::tickBoxWidth);
    EXPECT_EQ (toggle.getHeight(), ToolUpdatePrompt::tickBoxHeight);
    EXPECT_EQ (toggle.getParentComponent(), &prompt);
    EXPECT_FALSE (prompt.isDoNotAskTicked());
    EXPECT_TRUE (prompt.isCurrentlyModal());
}

TEST (ToolUpdatePrompt, OffersDownloadThenNotNow)
{
    ShownPrompt shown;
    ASSERT_EQ (shown.prompt.getNumButtons(), 2);
    auto* download = findButton (shown.prompt, "Download update");
    auto* notNow = findButton (shown.prompt, "Not now");
    ASSERT_NE (download, nullptr);
    ASSERT_NE (notNow, nullptr);
    // A smaller x puts the download button to the left of not now.
    EXPECT_LT (download->getX(), notNow->getX());

    download->triggerClick();
    ASSERT_TRUE (shown.answered());
    EXPECT_EQ (shown.result, ToolUpdatePrompt::downloadResult);
}

TEST (ToolUpdatePrompt, EscapeAnswersNotNowAndKeepsTheTickReadable)
{
    ShownPrompt shown;
    // Ticks the box without notifying listeners, so only the stored state changes.
    shown.prompt.getDoNotAskToggle().setToggleState (true, juce::dontSendNotification);
    juce::Component& window = shown.prompt;
    EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (shown.answered());
    EXPECT_EQ (shown.result, ToolUpdatePrompt::notNowResult);
    EXPECT_FALSE (shown.prompt.isCurrentlyModal());
    // The tick state is still read correctly after the prompt has left modal state.
    EXPECT_TRUE (shown.prompt.isDoNotAskTicked());
}
} // namespace
