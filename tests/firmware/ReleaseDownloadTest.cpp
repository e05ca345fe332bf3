/*
 * Checks the firmware list and image downloads against a real HTTP server on the loopback
 * interface. The fixture starts a server whose routes answer the list query and serve some of the
 * listed images. It points ServerRoots at that server, so downloadFirmwareList and
 * downloadFirmware, called with httpFetch, build their addresses from it, and TearDown clears the
 * roots again. Each test first loads the list into a FirmwareCatalog, because downloadFirmware
 * looks up the release by a name listed there. It then checks the result code, the catalog's image
 * fields and the request targets the server recorded, in order.
 */
#include "TestSupport.h"

#include "firmware/FirmwareImageBuilder.h"
#include "firmware/FirmwareImageResult.h"
#include "firmware/ReleaseDownloads.h"
#include "firmware/ServerRoots.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace PulzConfig;
using PulzConfig::TestSupport::dripBody;
using PulzConfig::TestSupport::FirmwareImageBuilder;
using PulzConfig::TestSupport::LoopbackServer;

namespace
{
// MIME type given to every served image body.
constexpr const char* binary = "application/octet-stream";
// Within the image cap; dripped it would take more than eight minutes.
constexpr std::size_t slowImageBytes = 100000;
// Short for the test; the program allows minutes. A cancelled request returns within about a second more.
constexpr int testDownloadDeadlineMs = 500;
// Upper bound on how far past testDownloadDeadlineMs a timed call may run; it covers the extra
// second a cancelled request takes, with further margin.
constexpr double deadlineSlackMs = 2500;

// Elapsed wall-clock time of work in milliseconds, read from the high-resolution counter on both
// sides of the call.
double millisecondsTaken (const std::function<void()>& work)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - started;
}

// A well-formed image holding pages 7 and 8; the download test expects catalog.pageNumbers to be
// {7, 8}, so the two must match.
juce::MemoryBlock imageWithCode (std::uint16_t code)
{
    FirmwareImageBuilder builder;
    builder.firmwareCode = code;
    builder.pageWords = {7, 8};
    return builder.build();
}

// A firmware server that lists 6.5, 6.6-beta and 6.4 for the Pulz II, serves the images of 6.5 and 6.6-beta,
// and announces for 6.3 the hash of another image than the one it serves.
class ReleaseDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto release65 = imageWithCode (0x0305);
        const auto beta66 = imageWithCode (0x4306);
        const auto release63 = imageWithCode (0x0303);
        // 6.4 and 6.3 are both announced with release65's hash. 6.4 has no route, so its fetch
        // fails, while 6.3's route serves release63, whose bytes do not match the hash. The
        // entries arrive unsorted and the catalog reorders them newest first.
        const auto list = "FWLIST:6.5:" + FirmwareImageBuilder::releaseFor (release65, "6.5").sha256 +
                          ";6.6-beta:" + FirmwareImageBuilder::releaseFor (beta66, "6.6-beta").sha256 +
                          ";6.4:" + FirmwareImageBuilder::releaseFor (release65, "6.4").sha256 +
                          ";6.3:" + FirmwareImageBuilder::releaseFor (release65, "6.3").sha256;

        // The capture is by copy, so the list and images belong to the route lambdas and outlive
        // SetUp's locals.
        server = std::make_unique<LoopbackServer> (
            [=] (httplib::Server& s)
            {
                s.Get ("/",
                       [list] (const httplib::Request& q, httplib::Response& r)
                       {
                           // Only device id 16 gets the list. Any other id gets an empty
                           // "FWLIST:", which downloadFirmwareList reports as no firmware for that
                           // device.
                           if (q.get_param_value ("deviceid") == "16")
                               r.set_content (list.toStdString(), "text/plain");
                           else
                               r.set_content ("FWLIST:", "text/plain");
                       });
                serveImage (s, "/firmware-pulz2-6.5.fw", release65);
                // Pre-release images sit in a folder named after their suffix, here "beta/".
                serveImage (s, "/beta/firmware-pulz2-6.6-beta.fw", beta66);
                serveImage (s, "/firmware-pulz2-6.3.fw", release63);
                // The same list and image, dripped.
                s.Get ("/slow/", [] (const httplib::Request&, httplib::Response& r) { dripBody (r); });
                s.Get ("/slow/firmware-pulz2-6.5.fw",
                       [] (const httplib::Request&, httplib::Response& r) { dripBody (r, slowImageBytes); });
            });
        // Every request target the tests expect lies under the first root.
        ServerRoots::use ({server->root(), server->root() + "downloads/"});
    }

    // Clearing the roots keeps later tests from addressing this test's server after it is gone.
    void TearDown() override { ServerRoots::use ({}); }

    // The bytes are copied into a std::string that the route lambda owns, so the route does not
    // depend on the caller's MemoryBlock.
    static void serveImage (httplib::Server& s, const char* path, const juce::MemoryBlock& image)
    {
        const std::string bytes (static_cast<const char*> (image.getData()), image.getSize());
        s.Get (path,
               [bytes] (const httplib::Request&, httplib::Response& r) { r.set_content (bytes, binary); });
    }

    // EXPECT_EQ is used here because gtest's ASSERT macros need a function returning void. On
    // failure the error is recorded and the empty catalog is returned.
    FirmwareCatalog listedCatalog()
    {
        FirmwareCatalog catalog;
        juce::String error;
        EXPECT_EQ (downloadFirmwareList (catalog, error, 16, httpFetch), juce::String());
        return catalog;
    }

    std::unique_ptr<LoopbackServer> server;
};

TEST_F (ReleaseDownload, ListsAndDownloadsAPreReleaseFromItsFolder)
{
    auto catalog = listedCatalog();
    // The list arrived as 6.5, 6.6-beta, 6.4, 6.3; the pre-release of the higher version sorts
    // first.
    EXPECT_EQ (catalog.releaseNames(), juce::StringArray ("6.6-beta", "6.5", "6.4", "6.3"));

    std::vector<double> progress;
    EXPECT_EQ (downloadFirmware (
                   catalog, "6.6-beta", [&] (double p) { progress.push_back (p); }, httpFetch),
               FirmwareImageResult::valid);
    // The small image gives a single progress report of 1.0.
    EXPECT_EQ (progress, std::vector<double>{1.0});
    EXPECT_EQ (catalog.imageVersion().text, juce::String ("6.6-beta"));
    EXPECT_EQ (catalog.pageNumbers, (std::vector<int>{7, 8}));

    // The list query and the one image fetch are the only requests made.
    EXPECT_EQ (server->requestTargets(),
               (std::vector<std::string>{"/?deviceid=16", "/beta/firmware-pulz2-6.6-beta.fw"}));
}

TEST_F (ReleaseDownload, FailsWithoutKeepingAnImage)
{
    auto catalog = listedCatalog();
    // Loading 6.5 first lets the loop show that a failed download leaves no image behind.
    ASSERT_EQ (downloadFirmware (catalog, "6.5", {}, httpFetch), FirmwareImageResult::valid);

    struct Case
    {
        const char* version;
        FirmwareImageResult expected;
        const char* target;
    };
    // A name not in the catalog still leads to a request. It goes to the address built from an
    // unset version, whose text is "Invalid firmware", and the missing route then gives
    // downloadFailed.
    const std::vector<Case> cases{
        {"6.4", FirmwareImageResult::downloadFailed, "/firmware-pulz2-6.4.fw"}, // listed, not served
        {"6.3", FirmwareImageResult::invalidImage, "/firmware-pulz2-6.3.fw"},   // served, other hash
        {"6.6-BETA", FirmwareImageResult::downloadFailed,
         "/firmware-pulz2-Invalid%20firmware.fw"}, // not listed
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (downloadFirmware (catalog, c.version, {}, httpFetch), c.expected) << c.version;
        EXPECT_TRUE (catalog.imageBytes.isEmpty()) << c.version;
        EXPECT_EQ (server->requestTargets().back(), std::string (c.target)) << c.version;
    }
}

// A body dripped under curl's low-speed limit would hold a list for over an hour and an image for hours.
TEST_F (ReleaseDownload, ADrippedListOrImageFailsWithTheCannotAccessTextByTheDeadline)
{
    auto catalog = listedCatalog();
    // Switching to the slow routes after the fast list load means the catalog already holds 6.5
    // and only the image request drips.
    ServerRoots slow{server->root() + "slow/", server->root() + "downloads/"};
    slow.downloadDeadlineMs = testDownloadDeadlineMs;
    ServerRoots::use (slow);

    FirmwareImageResult imageResult = FirmwareImageResult::valid;
    // The call must end within deadline plus slack; dripped in full, the 100000-byte body would
    // take minutes.
    EXPECT_LT (millisecondsTaken ([&] { imageResult = downloadFirmware (catalog, "6.5", {}, httpFetch); }),
               testDownloadDeadlineMs + deadlineSlackMs);
    // A download cut off by the deadline maps to the same message as an unreachable server.
    EXPECT_EQ (releaseImageMessage (imageResult, "6.5"), juce::String (cannotAccessServerMessage));
    EXPECT_TRUE (catalog.imageBytes.isEmpty());
    EXPECT_EQ (server->requestTargets().back(), "/slow/firmware-pulz2-6.5.fw");

    juce::String listError;
    EXPECT_LT (millisecondsTaken ([&] { downloadFirmwareList (catalog, listError, 16, httpFetch); }),
               testDownloadDeadlineMs + deadlineSlackMs);
    EXPECT_EQ (listError, juce::String (cannotAccessServerMessage));
    // A failed list load clears the releases loaded earlier.
    EXPECT_TRUE (catalog.releases.empty());
    EXPECT_EQ (server->requestTargets().back(), "/slow/?deviceid=16");
}

TEST_F (ReleaseDownload, ReportsAnEmptyListForOtherDevices)
{
    // Device type 1 gets the empty list, and the message names the device Quartavel.
    FirmwareCatalog catalog;
    juce::String error;
    EXPECT_EQ (
        downloadFirmwareList (catalog, error, 1, httpFetch),
        juce::String (
            "There seems to be no firmware available for your device Quartavel - please contact support"));
    EXPECT_EQ (server->requestTargets(), std::vector<std::string>{"/?deviceid=1"});
}

} // namespace
