/*
 * Exercises the custom firmware path from file name to saved file. It covers the name rule and the
 * entry type, parsing a folder listing page, fetching that page, and downloading one file into a
 * temporary folder. It also covers the job functions that tie these together, and the real HTTP
 * fetcher against a loopback server. Apart from the loopback tests, every fetch goes through
 * FakeServer, which answers from a map of bodies and records each requested address and size cap.
 * Names are built from a model prefix, a version and a hash, so hashOf, pulzName and quartavelName
 * can make accepted and refused names alike.
 */
#include "TestSupport.h"

#include "device/ConfigWorker.h"
#include "firmware/CustomFirmwareDownload.h"
#include "firmware/CustomFirmwareJobs.h"
#include "firmware/CustomFirmwareListing.h"
#include "firmware/FirmwareImageBuilder.h"
#include "firmware/ServerRoots.h"
#include "support/LoopbackServer.h"
#include "support/RenameRefusal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace PulzConfig;
using Kestrin::CustomFirmware;
using PulzConfig::TestSupport::FirmwareImageBuilder;
using PulzConfig::TestSupport::LoopbackServer;

namespace
{
// Device type values passed to the parsers; a type with no model, such as 0 or 5 below, matches no
// file name.
constexpr int pulz2 = 16;
constexpr int quartavel = 1;

// 64 hex digits is the text length of a SHA-256 digest, which the name rule requires; other
// lengths exercise the refusal.
std::string hashOf (char digit, std::size_t digits = 64)
{
    return std::string (digits, digit);
}

std::string pulzName (const std::string& version, char hashDigit = 'a')
{
    return "pulz2-" + version + "-" + hashOf (hashDigit) + ".fw";
}

std::string quartavelName (const std::string& version)
{
    return "quartavel-" + version + "-" + hashOf ('c') + ".fw";
}

std::vector<std::string> namesOf (const std::vector<CustomFirmware>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back (entry.fileName.toStdString());
    return names;
}

std::string link (const std::string& target)
{
    // One anchor line per file, so a listing page can be built by concatenation.
    return "<a href=\"" + target + "\">file</a>\n";
}

std::string folderAddress()
{
    return customFirmwareFolderAddress().toStdString();
}

// An HttpFetcher without a network: serves fixed bodies by address and records every request.
struct FakeServer
{
    struct Request
    {
        std::string address;
        int cap;
    };

    std::map<std::string, std::string> bodies;
    juce::String failure; // returned for every request when set
    std::vector<Request> requests;

    HttpFetcher fetcher()
    {
        return [this] (const juce::URL& url, juce::MemoryBlock& body, int cap)
        {
            const auto address = url.toString (true).toStdString();
            // The cap the caller passed is recorded because the fake itself never enforces it.
            requests.push_back ({address, cap});
            body.reset();
            if (failure.isNotEmpty())
                return failure;
            const auto found = bodies.find (address);
            if (found == bodies.end())
                return juce::String (cannotAccessServerMessage);
            body.append (found->second.data(), found->second.size());
            return juce::String();
        };
    }
};

// --- file names -------------------------------------------------------------------------------------------

struct NameCase
{
    std::string name;
    int deviceType;
    const char* version; // nullptr: refused
};

TEST (CustomFirmwareName, AcceptsOnlyNamesOfTheConnectedModelByTheRule)
{
    const auto h = hashOf ('a');
    // Accepted names show the rule: a lower-case model prefix matching the device type, a
    // major.minor version with an optional suffix that is lowered (BETA becomes beta), a hash of
    // exactly 64 hex digits in either case, then .fw. Each refused name breaks one part: wrong
    // model, capitals in the prefix or extension, blanks, escapes or slashes in the version, 63 or
    // 65 digits, a non-hex digit, a zero-padded or three-part version, no version, a doubled or
    // missing extension, and types with no model.
    const std::vector<NameCase> cases{
        {"pulz2-6.6-" + h + ".fw", pulz2, "6.6"},
        {"pulz2-6.6-beta-" + h + ".fw", pulz2, "6.6-beta"},
        {"pulz2-6.6-BETA-" + h + ".fw", pulz2, "6.6-beta"},
        {"quartavel-6.5-alpha-" + h + ".fw", quartavel, "6.5-alpha"},
        {"pulz2-6.6-" + hashOf ('F') + ".fw", pulz2, "6.6"},
        {"quartavel-6.5-" + h + ".fw", pulz2, nullptr},
        {"pulz2-6.6-" + h + ".fw", quartavel, nullptr},
        {"Pulz2-6.6-" + h + ".fw", pulz2, nullptr},
        {"pulz2-6.6-" + h + ".FW", pulz2, nullptr},
        {"pulz2-6.6 -" + h + ".fw", pulz2, nullptr},
        {"pulz2-6.6%2D-" + h + ".fw", pulz2, nullptr},
        {"pulz2-6.6/-" + h + ".fw", pulz2, nullptr},
        {"pulz2-6.6-" + hashOf ('a', 63) + ".fw", pulz2, nullptr},
        {"pulz2-6.6-" + hashOf ('a', 65) + ".fw", pulz2, nullptr},
        {"pulz2-6.6-" + hashOf ('a', 63) + "g.fw", pulz2, nullptr},
        {"pulz2-6.05-" + h + ".fw", pulz2, nullptr},
        {"pulz2-6.5.1-" + h + ".fw", pulz2, nullptr},
        {"pulz2-" + h + ".fw", pulz2, nullptr},
        {"pulz2-6.6-" + h + ".fw.fw", pulz2, nullptr},
        {"pulz2-6.6-" + h, pulz2, nullptr},
        {"invalid-6.6-" + h + ".fw", 5, nullptr},
        {"invalid-6.6-" + h + ".fw", 0, nullptr},
    };
    for (const auto& c : cases)
    {
        // The output starts with known values so a refusal can be shown to leave it unchanged;
        // version 0x0301 reads as 6.1.
        CustomFirmware out (pulz2, FirmwareVersion (0x0301), "untouched", "untouched");
        const bool accepted = parseCustomFirmwareName (c.name, c.deviceType, out);
        ASSERT_EQ (accepted, c.version != nullptr) << c.name << " as type " << c.deviceType;
        if (accepted)
        {
            EXPECT_EQ (out.deviceType, c.deviceType) << c.name;
            EXPECT_EQ (out.version.text, juce::String (c.version)) << c.name;
            EXPECT_EQ (out.fileName, juce::String (c.name));
            // The stored hash is the text after the last dash without .fw, lowered, so an
            // upper-case hash is kept in lower case.
            EXPECT_EQ (out.sha256, juce::String (c.name)
                                       .fromLastOccurrenceOf ("-", false, false)
                                       .dropLastCharacters (3)
                                       .toLowerCase());
        }
        else
        {
            EXPECT_EQ (out.fileName, "untouched") << c.name;
            EXPECT_EQ (out.version.text, "6.1") << c.name;
        }
    }
}

TEST (CustomFirmwareEntry, KeepsTypeAndVersionTrueToTheRulesThroughCopiesAndMoves)
{
    // A device type with no model is stored as 0; a default entry has type 0 and the version text
    // Invalid firmware.
    EXPECT_EQ (CustomFirmware (5, FirmwareVersion (0x0306), "n", "h").deviceType, 0);
    const CustomFirmware fresh;
    EXPECT_EQ (fresh.deviceType, 0);
    EXPECT_EQ (fresh.version.text, "Invalid firmware");

    CustomFirmware tampered (pulz2, FirmwareVersion (0x4306), "beta.fw", "b");
    // Fields are set directly so the copies below can be checked: type 7 and text 9.9 disagree
    // with the rules and with the version code.
    tampered.deviceType = 7;
    tampered.version.text = "9.9";
    tampered.version.isBeta = false;

    // Copying rebuilds type and version from the rules: type 7 becomes 0, and the text comes back
    // as 6.6-beta from code 0x4306, with isBeta restored.
    const CustomFirmware copied (tampered);
    EXPECT_EQ (copied.deviceType, 0);
    EXPECT_EQ (copied.version.text, "6.6-beta");
    EXPECT_TRUE (copied.version.isBeta);

    CustomFirmware assigned (quartavel, FirmwareVersion (0x0305), "old.fw", "o");
    // Copy assignment normalises the same way and leaves the source's file name intact.
    assigned = tampered;
    EXPECT_EQ (assigned.deviceType, 0);
    EXPECT_EQ (assigned.version.text, "6.6-beta");
    EXPECT_EQ (assigned.fileName, "beta.fw");
    EXPECT_EQ (tampered.fileName, "beta.fw");

    CustomFirmware target (quartavel, FirmwareVersion (0x0305), "target.fw", "t");
    CustomFirmware source (pulz2, FirmwareVersion (0x0306), "source.fw", "s");
    // Move assignment swaps: target takes source's valid fields, and source ends up with target's
    // old name and hash.
    target = std::move (source);
    EXPECT_EQ (target.deviceType, pulz2);
    EXPECT_EQ (target.version.text, "6.6");
    EXPECT_EQ (target.fileName, "source.fw");
    EXPECT_EQ (target.sha256, "s");
    EXPECT_EQ (source.fileName, "target.fw");
    EXPECT_EQ (source.sha256, "t");
}

// --- the listing page -------------------------------------------------------------------------------------

TEST (CustomFirmwareListing, ListsTheModelsFilesOnceNewestFirstAndEqualVersionsByName)
{
    // The page holds 6.6 under hashes a and b (b twice), 6.5 both bare and behind the folder
    // address, a 6.6 beta, and one file of the other model.
    const auto page = "<html><body><pre>\n" + link (pulzName ("6.6", 'b')) + link (pulzName ("6.6-beta")) +
                      link (quartavelName ("6.7")) + link (pulzName ("6.5")) + link (pulzName ("6.6", 'a')) +
                      link (folderAddress() + pulzName ("6.5")) + link (pulzName ("6.6", 'b')) + "</pre>";

    // Each file is listed once, newest version first. The two 6.6 files sort by name, hash a
    // before b, and the 6.6 beta follows the release of the same number. Duplicates and the other
    // model's file drop out.
    EXPECT_EQ (namesOf (parseCustomFirmwareListing (page, pulz2)),
               (std::vector<std::string>{pulzName ("6.6", 'a'), pulzName ("6.6", 'b'), pulzName ("6.6-beta"),
                                         pulzName ("6.5")}));
    EXPECT_EQ (namesOf (parseCustomFirmwareListing (page, quartavel)),
               (std::vector<std::string>{quartavelName ("6.7")}));
    // Type 0 has no model, so nothing on the page matches.
    EXPECT_TRUE (parseCustomFirmwareListing (page, 0).empty());
}

struct ListingCase
{
    const char* what;
    std::string page;
    bool listsTheFile;
};

// Links that try to leave the folder or the server, and the spellings of href that must still count.
TEST (CustomFirmwareListing, TakesOnlyBareNamesOrTheFolderAddressAndEveryHrefSpelling)
{
    const auto name = pulzName ("6.6");
    const auto folder = folderAddress();
    // Only a quoted value that is exactly a bare name, or the https folder address followed by a
    // bare name, counts. The attribute name is matched regardless of case and may have blanks,
    // tabs and line breaks around the equals sign.
    const std::vector<ListingCase> cases{
        {"upper-case HREF and blanks", "<a HREF \t= \n'" + name + "'>", true},
        {"absolute folder address", link (folder + name), true},
        {"no quotes", "<a href=" + name + ">", false},
        {"current folder", link ("./" + name), false},
        {"server root", link ("/" + name), false},
        {"parent folder", link ("../" + name), false},
        {"backslash parent", link ("..\\" + name), false},
        {"sub folder", link ("firmware/" + name), false},
        {"query", link (name + "?x=1"), false},
        {"fragment", link (name + "#top"), false},
        {"escaped slash", link (name + "%2F.."), false},
        {"entity", link ("&#112;" + name.substr (1)), false},
        {"trailing blank", link (name + " "), false},
        {"non-ASCII letter", link ("\xc3\xa9" + name), false},
        {"other host", link ("https://evil.example/firmware/" + name), false},
        {"folder over plain http", link ("http" + folder.substr (5) + name), false},
        {"parent behind the folder", link (folder + "../" + name), false},
        {"sub folder behind the folder", link (folder + "sub/" + name), false},
        // A quoted value of up to 256 characters is one link, and the search goes on behind it; a longer one
        // is no link, so the href inside it is found.
        {"href inside a short value",
         "<a title=\"x\" href=\"" + std::string (240, 'x') + " href='" + name + "'\">", false},
        {"href inside a long value", "<a href=\"" + std::string (260, 'x') + " href='" + name + "'\">", true},
        {"href inside a value of many blanks",
         "<a href=\"" + std::string (300, ' ') + "href='" + name + "'\">", true},
    };
    for (const auto& c : cases)
    {
        const auto names =
            namesOf (parseCustomFirmwareListing (juce::String::fromUTF8 (c.page.c_str()), pulz2));
        EXPECT_EQ (names, c.listsTheFile ? std::vector<std::string>{name} : std::vector<std::string>{})
            << c.what;
    }
}

TEST (CustomFirmwareListing, ReadsAFullSizePageOfBlanksWithoutRunningOutOfStack)
{
    const auto name = pulzName ("6.6");
    // Half the cap in blanks on each side of the equals sign, minus 100 on the right. With cap N
    // the page is 4 + N/2 + 1 + (N/2 − 100) + 2 + 77 = N − 16 bytes, just inside the limit, and
    // these long runs of blanks must be skipped without deep recursion.
    const auto blanks = std::string ((std::size_t)customListingMaxBytes / 2, ' ');
    const auto page = "href" + blanks + "=" + blanks.substr (100) + "\"" + name + "\"";
    EXPECT_EQ (namesOf (parseCustomFirmwareListing (page, pulz2)), std::vector<std::string>{name});
}

// --- fetching the list ------------------------------------------------------------------------------------

TEST (CustomFirmwareList, FetchesTheFolderPageOnceWithItsCapAndNotesWhatItFound)
{
    FakeServer server;
    const auto name = pulzName ("6.6");
    // The list starts with three default entries to show that a fetch replaces its contents rather
    // than appending.
    std::vector<CustomFirmware> list (3);

    server.bodies[folderAddress()] = link (name);
    EXPECT_EQ (fetchCustomFirmwareList (pulz2, list, server.fetcher()), "");
    EXPECT_EQ (namesOf (list), std::vector<std::string>{name});
    ASSERT_EQ (server.requests.size(), 1u);
    EXPECT_EQ (server.requests[0].address, "https://downloads.kestrin.example/firmware/");
    // The listing fetch asks for at most 2097152 bytes, which is 2 MiB.
    EXPECT_EQ (server.requests[0].cap, 2097152);

    // A type with no model and a page with no matching file both give noCustomFirmwareMessage and
    // an empty list.
    EXPECT_EQ (fetchCustomFirmwareList (5, list, server.fetcher()), noCustomFirmwareMessage);
    EXPECT_TRUE (list.empty());

    server.bodies[folderAddress()] = "<html>" + link ("readme.txt") + "</html>";
    list.resize (2);
    EXPECT_EQ (fetchCustomFirmwareList (pulz2, list, server.fetcher()), noCustomFirmwareMessage);
    EXPECT_TRUE (list.empty());

    // A fetcher failure is passed on as the result text, and the list is still emptied.
    server.failure = responseTooLargeMessage;
    list.resize (2);
    EXPECT_EQ (fetchCustomFirmwareList (pulz2, list, server.fetcher()), responseTooLargeMessage);
    EXPECT_TRUE (list.empty());
}

TEST (CustomFirmwareList, ReadsPageBytesThatAreNoTextAndDistrustsTheFetchersCap)
{
    FakeServer server;
    const auto name = pulzName ("6.6");
    const auto nameAfterZero = pulzName ("6.7");
    // The page opens with bytes that are not valid UTF-8, then one good link, then links to 6.7
    // with a NUL before, inside or after the name; none of the NUL forms may be listed.
    std::string page = "\xff\xfe<title>caf\xe9</title>" + link (name);
    page += std::string ("<a href=\"") + '\0' + nameAfterZero + "\">" + std::string (1, '\0');
    page += link (nameAfterZero.substr (0, 8) + std::string (1, '\0') + nameAfterZero.substr (8));
    page += link (nameAfterZero + std::string (1, '\0') + "/../x");
    server.bodies[folderAddress()] = page;

    std::vector<CustomFirmware> list;
    EXPECT_EQ (fetchCustomFirmwareList (pulz2, list, server.fetcher()), "");
    EXPECT_EQ (namesOf (list), std::vector<std::string>{name});

    // The fake ignores the cap, so the good link plus customListingMaxBytes blanks reaches the
    // list code, which must measure the size itself and refuse the page.
    server.bodies[folderAddress()] = link (name) + std::string ((std::size_t)customListingMaxBytes, ' ');
    EXPECT_EQ (fetchCustomFirmwareList (pulz2, list, server.fetcher()), responseTooLargeMessage);
    EXPECT_TRUE (list.empty());
}

// --- downloading one file ---------------------------------------------------------------------------------

// A fresh temporary firmware folder per test, removed afterwards whatever the test left.
class CustomFirmwareDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        image = FirmwareImageBuilder{}.build();
        // The hash is written in upper case, so the download must compare hashes regardless of
        // case; entry stores it lowered.
        name = "pulz2-6.6-" + sha256Text (image).toUpperCase().toStdString() + ".fw";
        ASSERT_TRUE (parseCustomFirmwareName (name, pulz2, entry));
        server.bodies[folderAddress() + name] =
            std::string (static_cast<const char*> (image.getData()), image.getSize());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::String download (const CustomFirmware& chosen, const juce::File& into)
    {
        // savedPath is preset to a non-empty value so that a failure can be seen to clear it.
        savedPath = "left over";
        return downloadCustomFirmware (chosen, into, savedPath, server.fetcher());
    }

    juce::MemoryBlock image;
    std::string name;
    CustomFirmware entry;
    FakeServer server;
    // newCustomFirmwareFolder only names the folder and does not create it, as the folder test
    // below shows.
    juce::File folder = newCustomFirmwareFolder();
    juce::String savedPath;
};

TEST_F (CustomFirmwareDownloadTest, SavesTheFileUnderItsNameAfterCheckingItsHash)
{
    EXPECT_EQ (download (entry, folder), "");
    ASSERT_EQ (server.requests.size(), 1u);
    EXPECT_EQ (server.requests[0].address, folderAddress() + name);
    // The file download asks for at most 4194304 bytes, 4 MiB, twice the listing cap.
    EXPECT_EQ (server.requests[0].cap, 4194304);

    const auto saved = folder.getChildFile (name);
    EXPECT_EQ (savedPath, saved.getFullPathName());
    juce::MemoryBlock content;
    ASSERT_TRUE (saved.loadFileAsData (content));
    EXPECT_EQ (content, image);
    // Only the saved file remains, so nothing written on the way to the final name is left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file left";
}

TEST_F (CustomFirmwareDownloadTest, NeitherSavesNorCreatesTheFolderForABodyOfAnotherHash)
{
    auto& body = server.bodies[folderAddress() + name];
    // Flipping one bit of byte 100 changes the body's SHA-256, so it no longer matches the name.
    body[100] = (char)(body[100] ^ 1);
    EXPECT_EQ (download (entry, folder), customChecksumMismatchMessage);
    EXPECT_EQ (savedPath, "");
    // The folder did not exist beforehand, and a failed hash leaves it absent.
    EXPECT_FALSE (folder.exists());
}

TEST_F (CustomFirmwareDownloadTest, RefusesAnEntryThatNoLongerMatchesItsNameWithoutFetching)
{
    auto otherHash = entry;
    otherHash.sha256 = hashOf ('0');
    auto otherVersion = entry;
    otherVersion.version = FirmwareVersion (0x0307);
    auto pathInName = entry;
    pathInName.fileName = "../" + entry.fileName;
    auto otherModel = entry;
    otherModel.deviceType = quartavel;
    const std::vector<std::pair<const char*, CustomFirmware>> tampered{
        {"other hash", otherHash},
        {"other version", otherVersion},
        {"path in the name", pathInName},
        {"other model", otherModel},
        {"no model", CustomFirmware (0, entry.version, entry.fileName, entry.sha256)},
        {"empty", CustomFirmware()},
    };
    for (const auto& [what, chosen] : tampered)
    {
        // The folder is created before each case so the test can see that the refusal removes it.
        ASSERT_TRUE (folder.createDirectory().wasOk());
        EXPECT_EQ (download (chosen, folder), invalidCustomEntryMessage) << what;
        EXPECT_EQ (savedPath, "") << what;
        EXPECT_FALSE (folder.exists()) << what << ": a failure removes the folder";
    }
    // Every case was refused from the entry alone, before any request.
    EXPECT_TRUE (server.requests.empty());
}

TEST_F (CustomFirmwareDownloadTest, WritesOnlyIntoATemporaryFirmwareFolderAndLeavesOthersAlone)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto digits = folder.getFileName().fromFirstOccurrenceOf (customFirmwareFolderPrefix, false, false);
    const auto outside = juce::File::createTempFile ("outside");
    ASSERT_TRUE (outside.createDirectory().wasOk());

    // Each path breaks one part of the folder rule: another prefix, upper-case digits, one digit
    // short, the right name under another parent, or a folder of any name.
    const std::vector<juce::File> refused{
        temp.getChildFile ("kestrin-other-" + digits),
        temp.getChildFile (customFirmwareFolderPrefix + digits.toUpperCase()),
        temp.getChildFile (customFirmwareFolderPrefix + digits.dropLastCharacters (1)),
        outside.getChildFile (folder.getFileName()),
        outside,
    };
    for (const auto& into : refused)
    {
        EXPECT_EQ (download (entry, into), cannotCreateFirmwareFolderMessage) << into.getFullPathName();
        EXPECT_EQ (savedPath, "");
    }
    EXPECT_TRUE (outside.isDirectory()) << "a folder not made by the rule is never removed";
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // The first three paths lie in the temporary folder and must not be created by the refused
    // download.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (refused[(std::size_t)i].exists());

    // A link with the right name could point anywhere: it is neither followed nor removed.
    ASSERT_TRUE (outside.createSymbolicLink (folder, true));
    // folder is now a link to outside; the download refuses it, and outside stays empty.
    EXPECT_EQ (download (entry, folder), cannotCreateFirmwareFolderMessage);
    EXPECT_TRUE (folder.isSymbolicLink());
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    folder.deleteFile();
    outside.deleteRecursively();
}

TEST_F (CustomFirmwareDownloadTest, RemovesTheFolderWhenTheFetchOrTheSaveFails)
{
    // A folder that is not empty, where the file should go, cannot be replaced.
    ASSERT_TRUE (folder.getChildFile (name).getChildFile ("in the way").create().wasOk());
    // A directory with a file inside sits at the target name, so the finished download cannot be
    // put there.
    EXPECT_EQ (download (entry, folder), cannotSaveFirmwareMessage);
    EXPECT_EQ (savedPath, "");
    EXPECT_FALSE (folder.exists());

    // Each following failure needs the folder to exist again, so it is recreated first.
    ASSERT_TRUE (folder.createDirectory().wasOk());
    server.failure = cannotAccessServerMessage;
    EXPECT_EQ (download (entry, folder), cannotAccessServerMessage);
    EXPECT_FALSE (folder.exists());

    server.failure = {};
    // One byte over customFirmwareMaxBytes must be refused by the download itself, since the fake
    // delivers it in full.
    server.bodies[folderAddress() + name] = std::string ((std::size_t)customFirmwareMaxBytes + 1, 'x');
    EXPECT_EQ (download (entry, folder), responseTooLargeMessage);
    EXPECT_FALSE (folder.exists());
}

// A temporary folder that refuses renames: the file is never copied into place, where a copy cut short by a
// full disk would still be reported as saved.
TEST_F (CustomFirmwareDownloadTest, AFolderThatRefusesRenamesSavesNothing)
{
    // Every rename fails with EXDEV, the error for a rename across file systems, for as long as
    // refusal lives.
    const RenameFaults::RenameRefusal refusal (RenameFaults::refuseEvery (EXDEV));
    EXPECT_EQ (download (entry, folder), cannotSaveFirmwareMessage);
    EXPECT_EQ (savedPath, "");
    EXPECT_FALSE (folder.exists());
    // renamesSeen shows that the download did attempt a rename before failing.
    EXPECT_GT (refusal.renamesSeen(), 0);
}

TEST (CustomFirmwareFolder, NamesAFreshVersionFourUuidFolderInTheTemporaryFolder)
{
    const auto first = newCustomFirmwareFolder();
    const auto second = newCustomFirmwareFolder();
    // Two calls give different names, and neither folder exists yet.
    EXPECT_NE (first, second);
    EXPECT_FALSE (first.exists());
    EXPECT_EQ (first.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));

    const auto name = first.getFileName();
    ASSERT_TRUE (name.startsWith ("kestrin-custom-firmware-")) << name;
    const auto digits = name.fromFirstOccurrenceOf ("kestrin-custom-firmware-", false, false);
    // 32 lower-case hex digits with no dashes; in that form index 12 is the UUID version digit,
    // which is 4 for a random UUID.
    EXPECT_EQ (digits.length(), 32);
    EXPECT_TRUE (digits.containsOnly ("0123456789abcdef")) << digits;
    EXPECT_EQ (digits[12], '4') << "the version nibble";
    EXPECT_TRUE (isCustomFirmwareFolder (first));
}

// --- the job cores ----------------------------------------------------------------------------------------

DeviceInfo pulzDevice()
{
    DeviceInfo device;
    device.deviceType = pulz2;
    device.firmwareCode = 0x0305;
    // Generation 42 is an arbitrary marker: job results must carry the same device back.
    device.generation = 42;
    return device;
}

TEST (CustomFirmwareJobs, ListJobChecksTheDeviceFirstThenFetchesTheChosenList)
{
    FakeServer server;
    server.bodies[folderAddress()] = link (pulzName ("6.6"));
    int checks = 0;
    int releaseFetches = 0;
    // A non-empty text from the device check stops both job kinds before anything else runs.
    juce::String deviceProblem = "Connect only one device.";
    const FirmwareDeviceCheck check = [&] (const DeviceInfo& device)
    {
        ++checks;
        EXPECT_EQ (device.generation, 42u);
        return deviceProblem;
    };
    const ReleaseNamesFetch releases = [&] (const DeviceInfo&, juce::StringArray& names)
    {
        ++releaseFetches;
        names = {"6.6", "6.5"};
        return juce::String ("release list error");
    };

    for (const bool custom : {true, false})
    {
        const auto stopped =
            runCustomFirmwareListJob (pulzDevice(), custom, check, releases, server.fetcher());
        EXPECT_EQ (stopped.error, deviceProblem);
        EXPECT_EQ (stopped.custom, custom);
        EXPECT_EQ (stopped.device.generation, 42u);
        // A stopped job still reports which kind it was and the device, with no entries, names or
        // note.
        EXPECT_TRUE (stopped.entries.empty() && stopped.releaseNames.isEmpty() && stopped.note.isEmpty());
    }
    EXPECT_EQ (checks, 2);
    EXPECT_EQ (releaseFetches, 0);
    EXPECT_TRUE (server.requests.empty());

    deviceProblem = {};
    // With the device accepted, the custom branch fetches the folder and never calls the release
    // fetch.
    const auto customList = runCustomFirmwareListJob (pulzDevice(), true, check, releases, server.fetcher());
    EXPECT_EQ (customList.error, "");
    EXPECT_EQ (customList.note, "");
    EXPECT_EQ (namesOf (customList.entries), std::vector<std::string>{pulzName ("6.6")});
    EXPECT_TRUE (customList.releaseNames.isEmpty());
    EXPECT_EQ (releaseFetches, 0);

    // The official branch returns what the release fetch gave, its error text included, and makes
    // no further server request.
    const auto official = runCustomFirmwareListJob (pulzDevice(), false, check, releases, server.fetcher());
    EXPECT_EQ (official.error, "release list error");
    EXPECT_EQ (official.releaseNames, juce::StringArray ({"6.6", "6.5"}));
    EXPECT_TRUE (official.entries.empty() && official.note.isEmpty());
    EXPECT_EQ (server.requests.size(), 1u) << "the official branch leaves the custom folder alone";
}

// --- through httpFetch against a loopback download server -------------------------------------------------

TEST (CustomFirmwareServer, ListsAndDownloadsThroughTheRealFetcher)
{
    const auto image = FirmwareImageBuilder{}.build();
    const auto good = "pulz2-6.6-" + sha256Text (image).toStdString() + ".fw";
    const auto wrong = pulzName ("6.5", 'd');
    const std::string body (static_cast<const char*> (image.getData()), image.getSize());

    // Declared before construction so the handlers, which run only when a request arrives, can
    // read the server's root through the reference.
    std::unique_ptr<LoopbackServer> server;
    server = std::make_unique<LoopbackServer> (
        [&] (httplib::Server& s)
        {
            s.Get ("/firmware/",
                   [&] (const httplib::Request&, httplib::Response& r) {
                       // The good file is linked by its absolute address under the loopback root
                       // and the wrong one by its bare name. Both serve the same image, so the
                       // wrong name's hash cannot match.
                       r.set_content (link (server->root() + "firmware/" + good) + link (wrong), "text/html");
                   });
            for (const auto& file : {good, wrong})
                s.Get ("/firmware/" + file, [&] (const httplib::Request&, httplib::Response& r)
                       { r.set_content (body, "application/octet-stream"); });
        });
    const auto previous = ServerRoots::current();
    // Only the custom folder root is pointed at the loopback server; the firmware server root is
    // kept, and both are restored at the end.
    ServerRoots::use ({previous.firmwareServer, server->root()});

    std::vector<CustomFirmware> list;
    EXPECT_EQ (fetchCustomFirmwareList (pulz2, list, httpFetch), "");
    // 6.6 sorts before 6.5, so list[0] is the good file.
    ASSERT_EQ (namesOf (list), (std::vector<std::string>{good, wrong}));

    const auto folder = newCustomFirmwareFolder();
    const auto saved = runCustomFirmwareDownloadJob (list[0], pulzDevice(), folder, httpFetch);
    EXPECT_EQ (saved.error, "");
    EXPECT_EQ (saved.entry.fileName, juce::String (good));
    EXPECT_EQ (saved.device.generation, 42u);
    juce::MemoryBlock content;
    EXPECT_TRUE (juce::File (saved.savedPath).loadFileAsData (content));
    EXPECT_EQ (content, image);

    // The second download gets the image under a name with another hash. It is refused, and the
    // folder the first download filled is removed.
    const auto refused = runCustomFirmwareDownloadJob (list[1], pulzDevice(), folder, httpFetch);
    EXPECT_EQ (refused.error, customChecksumMismatchMessage);
    EXPECT_EQ (refused.savedPath, "");
    EXPECT_FALSE (folder.exists()) << "a failed download removes the flow's folder";

    ServerRoots::use (previous);
    folder.deleteRecursively();
}

// Closing the window destroys the worker, which waits for its running job. A listing the server drips would
// run for minutes under the download deadline; the worker's stop request cancels it within seconds.
TEST (CustomFirmwareServer, DestroyingTheWorkerCancelsADrippedListing)
{
    // Bounds only the worker's shutdown, not the drip.
    constexpr double shutdownBoundMs = 3000; // the drip itself goes on for TestSupport::dripLimit
    std::atomic<bool> requested{false};
    LoopbackServer server (
        [&requested] (httplib::Server& s)
        {
            s.Get ("/firmware/",
                   [&requested] (const httplib::Request&, httplib::Response& r)
                   {
                       requested = true;
                       TestSupport::dripBody (r);
                   });
        });
    const auto previous = ServerRoots::current();
    ServerRoots::use ({previous.firmwareServer, server.root()});

    FirmwareListResult result; // written on the worker thread, read once it has ended
    auto worker = std::make_unique<ConfigWorker>();
    // The posted job ignores the worker's device and cancel check. The release fetch is empty
    // because only the custom branch runs.
    worker->post (
        [&result] (ConfigDevice&, const CancelCheck&)
        {
            const FirmwareDeviceCheck deviceFits = [] (const DeviceInfo&) { return juce::String(); };
            result = runCustomFirmwareListJob (pulzDevice(), true, deviceFits, {}, httpFetch);
        });
    // Waits up to 500 × 10 ms, five seconds, for the listing request to reach the server, so the
    // reset below interrupts a fetch that is already dripping.
    for (int tries = 0; tries < 500 && !requested; ++tries)
        juce::Thread::sleep (10);
    EXPECT_TRUE (requested);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Destroying the worker waits for the job; the stop it requests must end the fetch, which then
    // reports cannotAccessServerMessage.
    worker.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, shutdownBoundMs);
    EXPECT_EQ (result.note, cannotAccessServerMessage);
    EXPECT_TRUE (result.entries.empty());
    // Restores the server roots for the tests that follow.
    ServerRoots::use (previous);
}

} // namespace
