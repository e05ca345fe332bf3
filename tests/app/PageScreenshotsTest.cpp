// Opens the application's real window over the simulated bus with one Pulz II plugged in, as the demo build
// does, and photographs the Tempo, Metronome, custom sounds and Sync & MIDI pages into the build folder. Every shot is also
// checked: no two controls of a card overlap and nothing sticks out of its card.
#include "app/PulzConfigApplication.h"
#include "support/GuiTestSupport.h"
#include "ui/MainComponent.h"

#include <UsbSim.h>
#include <gtest/gtest.h>

using namespace PulzConfig;

namespace
{
// A component's label for failure messages: button or label text when it is one, otherwise its
// name, or its title when the name is empty, followed by its bounds in its parent's coordinates.
juce::String describe (const juce::Component& c)
{
    auto text = c.getName().isNotEmpty() ? c.getName() : c.getTitle();
    if (auto* button = dynamic_cast<const juce::Button*> (&c))
        text = button->getButtonText();
    if (auto* label = dynamic_cast<const juce::Label*> (&c))
        text = label->getText();
    return text + " " + c.getBounds().toString();
}

// Depth first: each child is checked before its own children, and an earlier sibling's whole
// subtree before a later sibling. Gives nullptr when no component below parent has the ID.
juce::Component* findById (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById (*child, id))
            return found;
    }
    return nullptr;
}

// Only direct children that are visible and have a non-empty area count. Their bounds are in the
// card's own coordinates, so they are checked against its local bounds, and each pair is compared
// once.
void expectControlsApart (const juce::Component& card, const juce::String& page)
{
    std::vector<const juce::Component*> shown;
    for (auto* child : card.getChildren())
        if (child->isVisible() && ! child->getBounds().isEmpty())
            shown.push_back (child);

    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_TRUE (card.getLocalBounds().contains (shown[i]->getBounds()))
            << page << ": " << describe (*shown[i]) << " leaves its card " << card.getName();
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                << page << ": " << describe (*shown[i]) << " overlaps " << describe (*shown[j]);
    }
}

class PageScreenshots : public ::testing::Test
{
protected:
    // The bus is reset and a Pulz II plugged in before the window exists, so that the wait at the
    // end of SetUp can see it connect.
    void SetUp() override
    {
        UsbSim::reset();
        UsbSim::plugNormal (UsbSim::pulzII());
        // The tool update check asks no server and leaves the user's preferences alone.
        MainComponent::Environment environment;
        // A fresh file, named by a new UUID and deleted in TearDown, so that no run reads or
        // changes another's declined versions.
        environment.preferencesFile = preferencesFile;
        // The empty text is the fetcher's answer when nothing usable was read.
        environment.fetchToolVersion = [] (int) { return juce::String(); };
        environment.fetchFirmware = [] (const juce::URL&, juce::MemoryBlock& block, int) {
            const juce::String list = "FWLIST:6.5:" + juce::String::repeatedString ("0", 64); // no newer release
            block.replaceAll (list.toRawUTF8(), list.getNumBytesAsUTF8());
            return juce::String();
        };
        window = std::make_unique<PulzConfigApplication::Window> (std::move (environment));
        main = window->getMainComponent();
        // Waits for a device with a non-zero generation and for the window to finish its work; the
        // ASSERT stops the test if that never happens.
        ASSERT_TRUE (TestSupport::pumpUntil ([this] { return main->getConnectedDevice().generation != 0 && ! main->isBusy(); }));
    }

    void TearDown() override
    {
        // The preferences file is deleted last, only after the window is gone and pending messages
        // have been pumped.
        TestSupport::dismissAllAlerts();
        window = nullptr;
        TestSupport::pump();
        preferencesFile.deleteFile();
    }

    juce::File preferencesFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("kestrin-preferences-" + juce::Uuid().toDashedString() + ".settings");
    std::unique_ptr<PulzConfigApplication::Window> window;
    MainComponent* main = nullptr;
};

TEST_F (PageScreenshots, TempoMetronomeCustomSoundsAndSyncPagesAreLaidOutCleanly)
{
    // createDirectory also succeeds when the folder is already there.
    const juce::File folder (KESTRIN_SCREENSHOT_DIR);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The layout checks and the shots assume this fixed window size.
    ASSERT_EQ (main->getWidth(), 1100);
    ASSERT_EQ (main->getHeight(), 755);

    struct Shot
    {
        int page;
        bool customSounds; // the Metronome tab's second sub-page
        const char* name;
    };
    // The custom-sounds shot is page 1 with custom sound mode turned on; the loop never turns it
    // off again before the Sync & MIDI page.
    const Shot shots[] { { 0, false, "tempo" }, { 1, false, "metronome" }, { 1, true, "custom-sounds" },
                         { 2, false, "sync-midi" } };
    for (const auto& [page, customSounds, name] : shots)
    {
        main->showPage (page);
        if (customSounds)
            main->setCustomSoundMode (true);
        // Gives the message loop time to lay out the new page before its cards are measured.
        TestSupport::pump (50);

        // Searched anew for each page; the cards are its direct children.
        auto* content = findById (*main, "pageContent");
        ASSERT_NE (content, nullptr);
        std::vector<juce::Component*> cards (content->getChildren().begin(), content->getChildren().end());
        ASSERT_FALSE (cards.empty());
        for (size_t i = 0; i < cards.size(); ++i)
        {
            // Each card is checked inside, then against every later card, and each failure names
            // the shot.
            expectControlsApart (*cards[i], name);
            for (size_t j = i + 1; j < cards.size(); ++j)
                EXPECT_FALSE (cards[i]->getBounds().intersects (cards[j]->getBounds())) << name << ": cards overlap";
        }

        const auto shot = main->createComponentSnapshot (main->getLocalBounds());
        const auto file = folder.getChildFile (juce::String ("page-") + name + ".png");
        // juce::FileOutputStream writes at the end of an existing file, so an older shot is
        // removed first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }
}

} // namespace
