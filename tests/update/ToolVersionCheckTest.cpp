#include "update/ToolVersionCheck.h"

#include "firmware/ServerRoots.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PulzConfig;
using PulzConfig::TestSupport::LoopbackServer;

namespace
{
void addRoutes (httplib::Server& server)
{
    server.Get ("/versionchecker.php",
                [] (const httplib::Request& q, httplib::Response& r)
                {
                    if (q.get_param_value ("software") == "2")
                        r.set_content (" 1.2.0\n", "text/plain");
                    else
                        r.set_content (std::string (maxToolVersionReplyBytes + 1, '9'), "text/plain");
                });
}

class ToolVersionCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { ServerRoots::use ({server.root(), server.root() + "downloads/"}); }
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
    EXPECT_EQ (toolSupportPage().toString (true), juce::String (makerWebSite) + "support");
    EXPECT_TRUE (toolSupportPage().toString (true).startsWith ("https://"));
}
} // namespace
