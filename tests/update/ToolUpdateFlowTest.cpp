/*
 * Tests the tool's self-update flow through the main component: how the reply of a version check
 * becomes a pending version, an alert box or nothing; where the request goes and on which thread;
 * what holds the update prompt back; and what answering the prompt stores. The fixture joins gtest
 * with MainComponentFixture, which supplies the component, its test access, the scripted reply,
 * the preferences file and the pages opened. start creates the component and waits for the first
 * poll and the start-time check. check feeds one reply through a real request. offer hands a
 * version straight to the component and ticks once. Ignored versions are written and read through
 * openToolPreferences on the same file the component uses, so every test sees them as saved on
 * disk.
 */
#include "ui/MainComponentTestAccess.h"

#include "firmware/ServerRoots.h"
#include "support/LoopbackServer.h"
#include "update/ToolPreferences.h"
#include "update/ToolVersionCheck.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace PulzConfig;
using ::TestSupport::findAlert;
using ::TestSupport::pressAlertButton;
using ::TestSupport::pump;
using ::TestSupport::pumpUntil;

namespace
{
// findAlert and pressAlertButton find alert windows by these titles.
const juce::String checkTitle = "Check for updates";
const juce::String promptTitle = "Config Tool update available";
const juce::String cannotCheckText =
    "Could not check for updates. Check your internet connection and try again.";
// Replies equal to 1.0.1 or older are reported with this text, so 1.0.1 is the running tool's
// version as these tests see it.
const juce::String upToDateText = "You are up to date. You have Kestrin Config Tool 1.0.1.";

juce::String messageOf (juce::AlertWindow* alert)
{
    // Keeps only the text after the first ". " of the description, so the description's first
    // sentence is skipped; a missing alert gives an empty string and fails the comparison instead
    // of crashing.
    return alert == nullptr ? juce::String()
                            : alert->getDescription().fromFirstOccurrenceOf (". ", false, false);
}

// The main component with no device and its first poll handled, so a pending version is offered at the
// next tick unless something holds it back.
class ToolUpdateFlowTest : public ::testing::Test, public MainComponentFixture
{
protected:
    void start()
    {
        // The order matters: the first poll result must be handled and the start-time check ended,
        // or a later check or tick races the startup.
        create();
        ASSERT_TRUE (finishPoll());
        ASSERT_TRUE (finishCheck());
    }

    bool finishCheck()
    {
        // Pumps the message loop until no check runs; the callers assert on the result, so a check
        // that never ends stops the test.
        return pumpUntil ([this] { return !main->isToolCheckRunning(); });
    }

    // One check that the server answers with reply; the answer has been handled when this returns.
    void check (const juce::String& reply, bool manual)
    {
        // A request made while a check runs starts no second fetch, so an earlier check must end
        // first or this reply would never be asked for.
        ASSERT_TRUE (finishCheck());
        toolVersionReply = reply;
        main->requestToolUpdateCheck (manual);
        ASSERT_TRUE (finishCheck());
    }

    void storeIgnored (const juce::String& lines)
    {
        // A separate preferences object writes straight to disk, as if the list came from an
        // earlier session; a failed save stops the test.
        auto preferences = openToolPreferences (preferencesFile);
        preferences->setValue (ignoredToolVersionsKey, lines);
        ASSERT_TRUE (preferences->saveIfNeeded());
    }

    juce::String storedIgnored() const
    {
        // A fresh object reads the file, so only what was saved to disk is seen.
        return openToolPreferences (preferencesFile)->getValue (ignoredToolVersionsKey);
    }

    ToolUpdatePrompt* offer (const juce::String& version)
    {
        // Skips the network: the version is handled as an automatic reply, then one tick decides
        // whether the prompt opens, and a null prompt means something held it back.
        main->handleToolUpdateResponse (version, false);
        access->tick();
        return main->getUpdatePrompt();
    }

    // Answers the open prompt, ticking "Do not ask me again" first if asked to.
    void answer (const juce::String& button, bool tick)
    {
        auto* prompt = main->getUpdatePrompt();
        ASSERT_NE (prompt, nullptr);
        // The toggle is set without notifying listeners; its state is read when a button closes
        // the prompt.
        prompt->getDoNotAskToggle().setToggleState (tick, juce::dontSendNotification);
        ASSERT_TRUE (pressAlertButton (promptTitle, button));
        // The prompt is gone only after the answer has been handled.
        ASSERT_TRUE (pumpUntil ([this] { return main->getUpdatePrompt() == nullptr; }));
    }
};

// ---------------------------------------------------------------------------------------------------------
// The answer of a check

TEST_F (ToolUpdateFlowTest, NewerRepliesBecomePendingForEitherKindOfCheck)
{
    start();
    // 1.0.10 counts as newer than 1.0.1, so parts are compared as numbers, and " 1.2.0\n" becomes
    // pending trimmed as "1.2.0".
    for (const bool manual : {false, true})
        for (const auto* reply : {"1.0.2", "1.1", "1.0.10", "2.0.0", " 1.2.0\n"})
        {
            main->handleToolUpdateResponse (reply, manual);
            EXPECT_EQ (main->getPendingToolVersion(), juce::String (reply).trim())
                << reply << " manual " << manual;
            // Even a manual check raises no alert for a newer version; it is offered by the prompt
            // at a later tick.
            EXPECT_EQ (findAlert (checkTitle), nullptr) << reply;
        }
}

TEST_F (ToolUpdateFlowTest, AnAutomaticCheckIsSilentAboutEqualOlderAndGarbage)
{
    start();
    // Equal, older, empty, too few and too many parts, a suffix, an empty part and a part too
    // large for a number.
    for (const auto* reply :
         {"1.0.1", "1.0", "0.9.9", "", "2", "1.0.1.4", "1.2.0-beta", "1..2", "1.0.", "1234567890.0"})
    {
        // Priming with 1.0.2 shows that a rejected reply clears the version still waiting, not
        // just that it adds none.
        main->handleToolUpdateResponse ("1.0.2", false);
        main->handleToolUpdateResponse (reply, false); // a new answer drops the version still waiting
        pump();
        EXPECT_EQ (main->getPendingToolVersion(), "") << reply;
        EXPECT_EQ (findAlert (checkTitle), nullptr) << reply;
    }
}

TEST_F (ToolUpdateFlowTest, AManualCheckReportsUpToDateAndFailure)
{
    struct Case
    {
        const char* reply;
        // A reference to the namespace strings, which outlive the array.
        const juce::String& message;
    };
    const Case cases[] = {{"1.0.1", upToDateText},
                          {"1.0", upToDateText},
                          {"", cannotCheckText},
                          {"<html>error</html>", cannotCheckText},
                          {"1.0.1234567890", cannotCheckText}};
    start();
    for (const auto& c : cases)
    {
        check (c.reply, true);
        // The alert opens asynchronously, so the loop is pumped until it appears.
        ASSERT_TRUE (pumpUntil ([] { return findAlert (checkTitle) != nullptr; })) << c.reply;
        EXPECT_EQ (messageOf (findAlert (checkTitle)), c.message) << c.reply;
        EXPECT_TRUE (pressAlertButton (checkTitle, "OK"));
        EXPECT_EQ (main->getPendingToolVersion(), "");
    }
}

TEST_F (ToolUpdateFlowTest, TheAutomaticCheckAtStartOffersANewerVersionOnceTheWindowIsIdle)
{
    // Set before start so that the start-time check receives it.
    toolVersionReply = "1.0.2";
    start();
    EXPECT_EQ (main->getPendingToolVersion(), "1.0.2");
    // The tick moves the pending version into the prompt and clears it.
    access->tick();
    ASSERT_NE (main->getUpdatePrompt(), nullptr);
    EXPECT_EQ (main->getPendingToolVersion(), "");
    EXPECT_EQ (main->getUpdatePrompt()->getDoNotAskToggle().getButtonText(),
               "Do not ask me again for version 1.0.2");
}

TEST_F (ToolUpdateFlowTest, AnIgnoredVersionIsOfferedOnlyWhenAskedFor)
{
    storeIgnored ("1.0.5\n1.1.0");
    start();
    // "1.1" matches the stored "1.1.0", so the automatic check drops it while the manual one
    // offers it; 1.0.6 is not stored.
    check ("1.1", false);
    EXPECT_EQ (main->getPendingToolVersion(), "");
    check ("1.0.6", false);
    EXPECT_EQ (main->getPendingToolVersion(), "1.0.6");
    check ("1.1", true);
    EXPECT_EQ (main->getPendingToolVersion(), "1.1");
}

// ---------------------------------------------------------------------------------------------------------
// Requests

TEST_F (ToolUpdateFlowTest, TheStartCheckAsksTheFirmwareServerOffTheMessageThread)
{
    // A local HTTP server answers the version-checker route, and both server roots point at it.
    PulzConfig::TestSupport::LoopbackServer server (
        [] (httplib::Server& routes)
        {
            routes.Get ("/versionchecker.php", [] (const httplib::Request&, httplib::Response& r)
                        { r.set_content ("1.0.2\r\n", "text/plain"); });
        });
    ServerRoots::use ({server.root(), server.root()});
    // Wraps the real fetch so the test can assert that it runs away from the message thread.
    fetchToolVersion = [] (int softwareNumber)
    {
        EXPECT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        return fetchLatestToolVersion (softwareNumber);
    };
    start();
    ServerRoots::use ({});
    // Exactly one request, with this path and query.
    EXPECT_EQ (server.requestTargets(), std::vector<std::string>{"/versionchecker.php?software=2"});
    EXPECT_EQ (main->getPendingToolVersion(), "1.0.2");
}

TEST_F (ToolUpdateFlowTest, AManualRequestDuringARunningCheckMarksItManual)
{
    std::atomic<int> requests{0};
    juce::WaitableEvent release;
    // The fetch blocks until released (at most 5 s) and counts its calls; neither the empty reply
    // nor "wrong number" is a version, so the manual result is "Could not check".
    fetchToolVersion = [&] (int softwareNumber)
    {
        ++requests;
        release.wait (5000);
        return softwareNumber == toolSoftwareNumber ? juce::String() : juce::String ("wrong number");
    };
    create();
    // create started the automatic check, still blocked in the fetch when the manual request
    // arrives.
    ASSERT_TRUE (main->isToolCheckRunning());
    main->requestToolUpdateCheck (true);
    release.signal();

    ASSERT_TRUE (pumpUntil ([] { return findAlert (checkTitle) != nullptr; }));
    EXPECT_EQ (messageOf (findAlert (checkTitle)), cannotCheckText);
    // The manual request joined the running check instead of starting another.
    EXPECT_EQ (requests.load(), 1);
    EXPECT_FALSE (main->isToolCheckRunning());
}

TEST_F (ToolUpdateFlowTest, ARequestWhileThePromptIsOpenDoesNothing)
{
    start();
    ASSERT_NE (offer ("1.0.2"), nullptr);
    // With the prompt open, a manual request starts no check.
    main->requestToolUpdateCheck (true);
    EXPECT_FALSE (main->isToolCheckRunning());
}

TEST_F (ToolUpdateFlowTest, ClosingTheWindowDuringACheckDropsItsAnswer)
{
    juce::WaitableEvent release;
    fetchToolVersion = [&] (int)
    {
        release.wait (5000);
        return juce::String ("1.0.2");
    };
    create();
    // Releases the blocked fetch after 100 ms; destroy waits for the request, and finishing under
    // threadPoolStopTimeoutMs shows the request's end, not the timeout, let it return.
    juce::Thread::launch (
        [&]
        {
            juce::Thread::sleep (100);
            release.signal();
        });
    const auto started = juce::Time::getMillisecondCounter();
    destroy(); // waits for the request, then its posted answer finds no component
    EXPECT_LT (juce::Time::getMillisecondCounter() - started,
               (juce::uint32)MainComponent::threadPoolStopTimeoutMs);
}

// ---------------------------------------------------------------------------------------------------------
// When the prompt may open

TEST_F (ToolUpdateFlowTest, ThePromptWaitsForTheFirstPollResult)
{
    toolVersionReply = "1.0.2"; // the automatic check's answer, arriving with the poll result, keeps it
    create();                   // no pumping: the first poll result has not been handled yet
    // Armed auto-load shows that the first poll result is still unhandled.
    ASSERT_TRUE (access->autoLoadArmed());
    EXPECT_EQ (offer ("1.0.2"), nullptr);
    EXPECT_EQ (main->getPendingToolVersion(), "1.0.2");
    ASSERT_TRUE (finishPoll());
    ASSERT_TRUE (finishCheck());
    access->tick();
    EXPECT_NE (main->getUpdatePrompt(), nullptr);
}

TEST_F (ToolUpdateFlowTest, ThePromptWaitsWhileADeviceOperationOrASoundPreparationRuns)
{
    start();
    // The two holds, each toggled through the test access.
    const std::function<void (bool)> holds[] = {[this] (bool on) { access->setBusy (on); },
                                                [this] (bool on) { access->setSoundProcessing (on); }};
    for (const auto& hold : holds)
    {
        hold (true);
        EXPECT_EQ (offer ("1.0.2"), nullptr);
        // The component's own timer ticks during these 250 ms, and the prompt must still stay
        // closed.
        pump (250); // the component's own timer ticks meanwhile
        EXPECT_EQ (main->getUpdatePrompt(), nullptr);
        hold (false);
        access->tick();
        EXPECT_NE (main->getUpdatePrompt(), nullptr);
        // Closed before the next hold is tried.
        answer ("Not now", false);
    }
}

TEST_F (ToolUpdateFlowTest, ThePromptWaitsForAnotherBoxAndForAnOpenChoiceList)
{
    start();
    // Another open alert box holds the prompt until it is dismissed.
    main->showMessage ("Other box", "Something else.");
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Other box") != nullptr; }));
    EXPECT_EQ (offer ("1.0.2"), nullptr);
    ASSERT_TRUE (pressAlertButton ("Other box", "OK"));
    access->tick();
    ASSERT_NE (main->getUpdatePrompt(), nullptr);
    answer ("Not now", false);

    // The component must be on the desktop and visible before the beats box can open its choice
    // list.
    main->addToDesktop (0);
    main->setVisible (true);
    access->beatsBox().showPopup();
    ASSERT_TRUE (main->isPopupOpen());
    EXPECT_EQ (offer ("1.0.3"), nullptr);
    access->beatsBox().getPopup()->getCallOutBox()->dismiss();
    ASSERT_TRUE (pumpUntil ([this] { return !main->isPopupOpen(); }));
    access->tick();
    EXPECT_NE (main->getUpdatePrompt(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// The answer to the prompt

TEST_F (ToolUpdateFlowTest, TheTickIsStoredAtOnceWhicheverButtonClosesThePrompt)
{
    struct Case
    {
        const char* button;
        bool tick;
        const char* stored;
        int pagesOpened;
    };
    // Whichever button is pressed, the tick alone decides what is stored; only "Download update"
    // opens a page.
    const Case cases[] = {{"Not now", true, "1.0.2", 0},
                          {"Download update", true, "1.0.2", 1},
                          {"Download update", false, "", 1},
                          {"Not now", false, "", 0}};
    for (const auto& c : cases)
    {
        // Each case starts with no preferences file and a fresh component, destroyed at the end so
        // the next start creates a new one.
        preferencesFile.deleteFile();
        openedPages.clear();
        start();
        ASSERT_NE (offer ("1.0.2"), nullptr);
        answer (c.button, c.tick);
        EXPECT_EQ (storedIgnored(), c.stored) << c.button << " tick " << c.tick;
        ASSERT_EQ (openedPages.size(), c.pagesOpened) << c.button;
        if (c.pagesOpened > 0)
        {
            EXPECT_EQ (openedPages[0], toolSupportPage().toString (true));
        }
        destroy();
    }
}

TEST_F (ToolUpdateFlowTest, TickingAnAlreadyStoredVersionLeavesTheListAlone)
{
    // Ticking 1.0.2, already stored, leaves the list as it is; 1.0.4 is appended once, and a later
    // automatic check of 1.0.4 is then dropped.
    storeIgnored ("1.0.2\n1.0.3");
    start();
    main->handleToolUpdateResponse ("1.0.2", true);
    access->tick();
    answer ("Not now", true);
    EXPECT_EQ (storedIgnored(), "1.0.2\n1.0.3");

    check ("1.0.4", false);
    access->tick();
    answer ("Not now", true);
    EXPECT_EQ (storedIgnored(), "1.0.2\n1.0.3\n1.0.4");
    check ("1.0.4", false);
    EXPECT_EQ (main->getPendingToolVersion(), "");
}

TEST_F (ToolUpdateFlowTest, AFailedSaveSaysSo)
{
    // A folder standing where the file should be makes the save fail.
    ASSERT_TRUE (preferencesFile.createDirectory()); // the file cannot be written where a folder stands
    start();
    ASSERT_NE (offer ("1.0.2"), nullptr);
    answer ("Not now", true);
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Preference not saved") != nullptr; }));
    EXPECT_EQ (messageOf (findAlert ("Preference not saved")),
               "The update reminder preference could not be saved. It may appear again next time.");
    EXPECT_TRUE (pressAlertButton ("Preference not saved", "OK"));
    // Removes the folder so that it is not left in place of the file.
    preferencesFile.deleteRecursively();
}
} // namespace
