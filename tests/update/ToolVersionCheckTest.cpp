#include "update/ToolVersionCheck.h"

#include "firmware/ServerRoots.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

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

TEST (ToolSupportPage, IsTheFixedSupportPathOfTheMakersSite)
{
    EXPECT_EQ (toolSupportPage().toString (true), juce::String (makerWebSite) + "support");
    EXPECT_TRUE (toolSupportPage().toString (true).startsWith ("https://"));
}
} // namespace
