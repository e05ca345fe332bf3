/*
 * Tests ReleaseList::parse on the FWLIST reply format and the newest-first order it keeps, then
 * tests how downloadFirmwareList and releaseImageAddress build on it. Parsing and ordering are
 * checked directly. The request tests give downloadFirmwareList an HttpFetcher from FakeServer,
 * which records each address and byte cap and hands back a set reply and error text without any
 * network. The ReleaseListRequest fixture sets roots under fw.test before each test and clears
 * them after. Its catalogs start with one old release, so each test shows whether a load replaced
 * or cleared the list.
 */
#include "TestSupport.h"

#include "firmware/ReleaseDownloads.h"
#include "firmware/ReleaseList.h"
#include "firmware/ServerRoots.h"

#include <gtest/gtest.h>

using namespace PulzConfig;

namespace
{
// Two different 64-digit lower-case hexadecimal texts, the length and form every accepted hash
// must have.
const juce::String hashA = juce::String::repeatedString ("0123456789abcdef", 4);
const juce::String hashB = juce::String::repeatedString ("fedcba9876543210", 4);

// Version texts in catalog order, for comparing whole orderings at once.
juce::StringArray versionsOf (const std::vector<FirmwareRelease>& releases)
{
    juce::StringArray texts;
    for (const auto& release : releases)
        texts.add (release.version.text);
    return texts;
}

// ---- the reply format ------------------------------------------------------------------------------------

TEST (ReleaseList, RejectsMalformedReplies)
{
    // One valid entry that the malformed replies below are built around.
    const juce::String good = "6.5:" + hashA;
    const std::vector<juce::String> replies{
        "",
        "fwlist:" + good, // the prefix is case-sensitive
        " FWLIST:" + good,
        "FWLIST" + good,
        "FWLIST:" + good + ";", // the empty last entry fails
        "FWLIST:;" + good,
        "FWLIST:" + good + ";;6.6:" + hashB,
        "FWLIST:6.5" + hashA,                              // no separator
        "FWLIST:6.5:" + hashA.dropLastCharacters (1),      // 63 digits
        "FWLIST:6.5:" + hashA + "0",                       // 65 digits
        "FWLIST:6.5:" + hashA.replaceSection (10, 1, "g"), // not a hexadecimal digit
        "FWLIST:6.5:" + hashA.replaceSection (10, 1, " "),
        "FWLIST:6.05:" + hashA, // the version must format back to itself
        "FWLIST:6.5.1:" + hashA,
        "FWLIST:6:" + hashA,
        "FWLIST:6.5-gamma:" + hashA,
        "FWLIST:128.0:" + hashA,
        "FWLIST::" + hashA,
        "FWLIST:6.5:" + hashA + ";6.6:",
    };
    for (const auto& reply : replies)
    {
        // Each case starts with one release in the vector, so a failed parse is seen to empty it
        // rather than leave it as it was.
        std::vector<FirmwareRelease> releases{FirmwareRelease{}};
        EXPECT_FALSE (ReleaseList::parse (reply, releases)) << reply;
        EXPECT_TRUE (releases.empty()) << reply;
    }
}

TEST (ReleaseList, ReadsEntriesNewestFirstWithLowerCaseHashes)
{
    std::vector<FirmwareRelease> releases;
    ASSERT_TRUE (
        ReleaseList::parse ("FWLIST:6.5:" + hashA.toUpperCase() + "; 6.6-BETA :" + hashB + " ", releases));
    ASSERT_EQ (releases.size(), 2u);
    EXPECT_EQ (releases[0].version.text, juce::String ("6.6-beta"));
    EXPECT_EQ (releases[0].version.code, 0x4306);
    EXPECT_EQ (releases[0].sha256, hashB);
    EXPECT_EQ (releases[1].version.text, juce::String ("6.5"));
    EXPECT_EQ (releases[1].sha256, hashA);

    // An empty list after the prefix is a successful parse with no releases, and it replaces the
    // two releases from before.
    ASSERT_TRUE (ReleaseList::parse ("FWLIST:", releases));
    EXPECT_TRUE (releases.empty());
}

TEST (ReleaseList, OrdersByVersionAndKeepsEqualVersionsInArrivalOrder)
{
    // For the same number a release beats beta, which beats alpha. 6.10 sorts above 6.9, so
    // version parts compare as numbers, not as text.
    const std::vector<std::pair<juce::StringArray, juce::StringArray>> cases{
        {{"6.4-beta", "6.5", "6.5-alpha", "6.5-beta"}, {"6.5", "6.5-beta", "6.5-alpha", "6.4-beta"}},
        {{"6.5-alpha", "6.5-beta", "6.4-beta", "6.5"}, {"6.5", "6.5-beta", "6.5-alpha", "6.4-beta"}},
        {{"6.10", "6.9", "7.0", "0.127"}, {"7.0", "6.10", "6.9", "0.127"}},
    };
    for (const auto& [input, expected] : cases)
    {
        juce::StringArray entries;
        for (const auto& version : input)
            entries.add (version + ":" + hashA);
        std::vector<FirmwareRelease> releases;
        ASSERT_TRUE (ReleaseList::parse ("FWLIST:" + entries.joinIntoString (";"), releases));
        EXPECT_EQ (versionsOf (releases), expected) << input.joinIntoString (",");
    }

    std::vector<FirmwareRelease> releases;
    // Both 6.5 entries are kept, and the one listed first (hashA) stays ahead of the later one.
    ASSERT_TRUE (ReleaseList::parse ("FWLIST:6.5:" + hashA + ";6.6:" + hashA + ";6.5:" + hashB, releases));
    ASSERT_EQ (releases.size(), 3u);
    EXPECT_EQ (releases[1].sha256, hashA);
    EXPECT_EQ (releases[2].sha256, hashB);
}

// ---- the list request over a stand-in fetcher -------------------------------------------------------------

struct FakeServer
{
    // Reply bytes copied into the body on every call, even when an error text is returned.
    juce::String reply;
    // Text each call returns as the fetch error; empty means success.
    juce::String error;
    juce::StringArray addresses;
    // maxBytes of each call, in call order, alongside addresses.
    std::vector<int> caps;

    HttpFetcher fetcher()
    {
        // The lambda captures this, so the FakeServer must outlive the fetcher it returns.
        return [this] (const juce::URL& url, juce::MemoryBlock& body, int maxBytes)
        {
            addresses.add (url.toString (true));
            caps.push_back (maxBytes);
            body.replaceAll (reply.toRawUTF8(), reply.getNumBytesAsUTF8());
            return error;
        };
    }
};

class ReleaseListRequest : public ::testing::Test
{
protected:
    // Addresses checked in these tests are built only from the first root.
    void SetUp() override { ServerRoots::use ({"https://fw.test/root/", "https://dl.test/"}); }
    void TearDown() override { ServerRoots::use ({}); }

    // The single old release lets a test see whether downloadFirmwareList replaced the list or
    // cleared it.
    FirmwareCatalog catalogWithOldList()
    {
        FirmwareCatalog catalog;
        ReleaseList::insertNewestFirst (catalog.releases, FirmwareRelease{FirmwareVersion (0x0301), hashA});
        return catalog;
    }
};

TEST_F (ReleaseListRequest, AsksForTheDeviceTypeWithAOneMebibyteCap)
{
    FakeServer server{"FWLIST:6.5:" + hashA + ";6.6-beta:" + hashB, {}, {}, {}};
    auto catalog = catalogWithOldList();
    // Preset so the test shows that a success clears the error out-parameter.
    juce::String error = "stale";

    EXPECT_EQ (downloadFirmwareList (catalog, error, 16, server.fetcher()), juce::String());
    EXPECT_EQ (error, juce::String());
    EXPECT_EQ (server.addresses, juce::StringArray ("https://fw.test/root/?deviceid=16"));
    // The list request is capped at 1048576 bytes, one mebibyte.
    EXPECT_EQ (server.caps, std::vector<int>{1048576});
    EXPECT_EQ (catalog.releaseNames(), juce::StringArray ("6.6-beta", "6.5"));
    EXPECT_EQ (catalog.imageDeviceType, 16);

    // The same reply is fetched again, so the difference in imageDeviceType comes from the device
    // type alone: type 5 leaves it at 0.
    downloadFirmwareList (catalog, error, 5, server.fetcher());
    EXPECT_EQ (server.addresses[1], juce::String ("https://fw.test/root/?deviceid=5"));
    EXPECT_EQ (catalog.imageDeviceType, 0);
}

TEST_F (ReleaseListRequest, ReportsFailuresAndLeavesNoReleases)
{
    struct Case
    {
        juce::String reply;
        juce::String fetchError;
        int deviceType;
        juce::String expected;
    };
    // The invalid-list message quotes the full request address.
    const juce::String invalid = "The list downloaded from https://fw.test/root/?deviceid=16 was invalid - "
                                 "please try again and contact support";
    // A fetch error text wins even when the reply would parse. An empty FWLIST gives a message
    // naming the device, and type 0 is named Invalid.
    const std::vector<Case> cases{
        {"", responseTooLargeMessage, 16, responseTooLargeMessage},
        {"FWLIST:6.5:" + hashA, cannotAccessServerMessage, 16, cannotAccessServerMessage},
        {"FWLIST:6.5:" + hashA + ";", {}, 16, invalid},
        {"<html>FWLIST:6.5:" + hashA, {}, 16, invalid},
        {"FWLIST:",
         {},
         16,
         "There seems to be no firmware available for your device Pulz II - please contact support"},
        {"FWLIST:",
         {},
         1,
         "There seems to be no firmware available for your device Quartavel - please contact support"},
        {"FWLIST:",
         {},
         0,
         "There seems to be no firmware available for your device Invalid - please contact support"},
    };
    for (const auto& c : cases)
    {
        FakeServer server{c.reply, c.fetchError, {}, {}};
        auto catalog = catalogWithOldList();
        juce::String error;
        EXPECT_EQ (downloadFirmwareList (catalog, error, c.deviceType, server.fetcher()), c.expected)
            << c.reply;
        EXPECT_EQ (error, c.expected);
        EXPECT_TRUE (catalog.releases.empty()) << c.reply;
    }
}

TEST_F (ReleaseListRequest, RejectsRepliesThatAreNotText)
{
    const std::string entry = "FWLIST:6.5:" + hashA.toStdString();
    const std::vector<std::string> replies{
        entry + std::string (1, '\0') + ";6.6:x", // a zero byte would hide the rest
        entry + "\xff",
        entry + "\xc3", // a cut UTF-8 sequence
        "FWLIST:\xff",  // JUCE's text functions read past the end of such a string
    };
    // Bytes that are not valid UTF-8, or that hold a zero byte, give the invalid-list message
    // instead of a partial list.
    for (const auto& reply : replies)
    {
        FirmwareCatalog catalog;
        juce::String error;
        const HttpFetcher fetch = [&] (const juce::URL&, juce::MemoryBlock& body, int)
        {
            body.replaceAll (reply.data(), reply.size());
            return juce::String();
        };
        EXPECT_TRUE (
            downloadFirmwareList (catalog, error, 16, fetch).startsWith ("The list downloaded from "));
        EXPECT_TRUE (catalog.releases.empty());
    }
}

TEST_F (ReleaseListRequest, TurnsAThrowingFetcherIntoTheCannotAccessText)
{
    FirmwareCatalog catalog;
    juce::String error;
    // The thrown std::bad_alloc shows that downloadFirmwareList catches exceptions from the
    // fetcher and reports them as the cannot-access text.
    const HttpFetcher fetch = [] (const juce::URL&, juce::MemoryBlock&, int) -> juce::String
    { throw std::bad_alloc(); };
    EXPECT_EQ (downloadFirmwareList (catalog, error, 16, fetch), juce::String (cannotAccessServerMessage));
}

TEST_F (ReleaseListRequest, BuildsReleaseImageAddressesFromTheRoot)
{
    // Pre-releases go to a folder named by their suffix. Device 16 appears in the file name as
    // pulz2, 1 as quartavel and 0 as invalid.
    const std::vector<std::tuple<const char*, int, const char*>> cases{
        {"6.6-beta", 16, "https://fw.test/root/beta/firmware-pulz2-6.6-beta.fw"},
        {"6.5-alpha", 1, "https://fw.test/root/alpha/firmware-quartavel-6.5-alpha.fw"},
        {"6.5", 16, "https://fw.test/root/firmware-pulz2-6.5.fw"},
        {"6.5", 0, "https://fw.test/root/firmware-invalid-6.5.fw"},
    };
    for (const auto& [version, type, address] : cases)
    {
        FirmwareRelease release;
        // setFromText must accept each version before an address can be built from it.
        ASSERT_TRUE (release.version.setFromText (version));
        EXPECT_EQ (releaseImageAddress (release, type).toString (true), juce::String (address)) << version;
    }
}

} // namespace
