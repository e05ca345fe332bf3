#include "update/ToolVersionCheck.h"

#include "firmware/ServerRoots.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace PulzConfig;
using PulzConfig::TestSupport::LoopbackServer;

namespace
{
// Short for the test; the program allows a few seconds. A cancelled request returns within about a second
// more.
constexpr int testDeadlineMs = 500;
constexpr double deadlineSlackMs = 2500;

// The software numbers 4 and up stand for servers that answer with a newer version in a way that is no
// answer.
void answer (int softwareNumber, httplib::Response& r)
{
    constexpr const char* newer = "9.9.9";
    switch (softwareNumber)
    {
    case 2:
        return r.set_content (" 1.2.0\n", "text/plain");
    case 4:
        r.status = 404;
        return r.set_content (newer, "text/plain");
    case 5:
        r.status = 500;
        return r.set_content (newer, "text/plain");
    case 6: // announces 100 bytes and drops the connection after the version
        return r.set_content_provider (100, "text/plain",
                                       [newer] (std::size_t, std::size_t, httplib::DataSink& sink)
                                       {
                                           sink.write (newer, 5);
                                           return false;
                                       });
    case 7: // sends the version, then drips on
        return r.set_content_provider ("text/plain",
                                       [newer] (std::size_t offset, httplib::DataSink& sink)
                                       {
                                           if (offset == 0)
                                               return sink.write (newer, 5);
                                           std::this_thread::sleep_for (std::chrono::milliseconds (100));
                                           return offset < 300 && sink.write (" ", 1);
                                       });
    case 8: // sends it on to the right number, over plain http
        return r.set_redirect ("/versionchecker.php?software=2");
    default:
        return r.set_content (std::string (maxToolVersionReplyBytes + 1, '9'), "text/plain");
    }
}

void addRoutes (httplib::Server& server)
{
    server.Get ("/versionchecker.php", [] (const httplib::Request& q, httplib::Response& r)
                { answer (std::stoi (q.get_param_value ("software")), r); });
}

class ToolVersionCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServerRoots roots{server.root(), server.root() + "downloads/"};
        roots.shortRequestDeadlineMs = testDeadlineMs;
        ServerRoots::use (roots);
    }
    void TearDown() override { ServerRoots::use ({}); }

    LoopbackServer server{addRoutes};
};

TEST_F (ToolVersionCheckTest, AsksTheFirmwareServerForSoftwareTwoAndReturnsTheBodyAsSent)
{
    EXPECT_EQ (fetchLatestToolVersion (toolSoftwareNumber), " 1.2.0\n");
    EXPECT_EQ (server.requestTargets(), std::vector<std::string>{"/versionchecker.php?software=2"});
}

TEST_F (ToolVersionCheckTest, ABodyLongerThanTheCapGivesNothing)
{
    // Any other software number answers with one byte more than the cap.
    EXPECT_EQ (fetchLatestToolVersion (3), "");
}

// Only a final status of 200 to 299 with the whole body is an answer; each of these ends as "could not
// check".
TEST_F (ToolVersionCheckTest, AnErrorPageACutOffBodyOrAnHttpRedirectGivesNothing)
{
    const std::vector<std::pair<int, const char*>> cases{
        {4, "404 with a version"},
        {5, "500 with a version"},
        {6, "connection dropped after the version"},
        {7, "version followed by a drip the deadline cuts off"},
        {8, "redirect to plain http"},
    };
    for (const auto& [softwareNumber, what] : cases)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (fetchLatestToolVersion (softwareNumber), "") << what;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, testDeadlineMs + deadlineSlackMs)
            << what;
        EXPECT_EQ (server.requestTargets().back(),
                   "/versionchecker.php?software=" + std::to_string (softwareNumber))
            << what << ": the redirect target is never requested";
    }
}

TEST_F (ToolVersionCheckTest, NoServerGivesNothing)
{
    ServerRoots::use ({"http://127.0.0.1:1/", "http://127.0.0.1:1/"});
    EXPECT_EQ (fetchLatestToolVersion (toolSoftwareNumber), "");
}

// The body is handed to juce::String only when it is UTF-8 text: JUCE does not check, and a stray
// continuation byte made trimming the reply read before its first byte and crash.
TEST (ToolVersionReply, KeepsTextAndGivesNothingForBytesThatAreNotText)
{
    struct Case
    {
        const char* name;
        std::string body;
        juce::String expected;
    };
    const std::vector<Case> cases{
        {"a version with blanks", " 1.2.0\n", " 1.2.0\n"},
        {"UTF-8 beyond ASCII", "1.2.0 \xe2\x9c\x93", juce::String::fromUTF8 ("1.2.0 \xe2\x9c\x93")},
        {"empty", "", ""},
        {"a stray continuation byte", std::string ("\xae") + "1", ""},
        {"a cut sequence at the end", "1.2.\xe2\x82", ""},
        {"a byte that starts no sequence", "1.2.0\xff", ""},
        {"a zero byte", std::string ("1.2.0") + '\0' + "1.3", ""},
        {"exactly the cap", std::string (maxToolVersionReplyBytes, '9'),
         juce::String::repeatedString ("9", maxToolVersionReplyBytes)},
    };
    for (const auto& c : cases)
    {
        juce::MemoryInputStream body (c.body.data(), c.body.size(), false);
        EXPECT_EQ (readToolVersionReply (body), c.expected) << c.name;
    }
}

TEST (ToolSupportPage, IsTheFixedSupportPathOfTheMakersSite)
{
    EXPECT_EQ (toolSupportPage().toString (true), "https://www.kestrin.example/support");
}
} // namespace
