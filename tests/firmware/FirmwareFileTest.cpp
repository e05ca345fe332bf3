/*
 * Tests the firmware file name rules and the loading of firmware files from disk. A name has the
 * form model word, version, a 64-digit SHA-256 hex hash and ".fw". parseName reads type, version
 * and hash from it, and checkFirmwareFileName additionally requires an existing, non-empty file
 * with the lower-case extension. loadFirmwareFile reads the file into a FirmwareCatalog and
 * verifies the bytes against what the name announces. Files come from FirmwareImageBuilder and are
 * written into a temporary folder that each load test creates and deletes.
 */
#include "TestSupport.h"

#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareImageBuilder.h"

#include <gtest/gtest.h>

using namespace PulzConfig;
using PulzConfig::TestSupport::FirmwareImageBuilder;

namespace
{

TEST (FirmwareFileName, ReadsModelWords)
{
    // Surrounding spaces are trimmed and "pulz2" and "quartavel" match in any case, but the spaced
    // form is accepted as "Pulz II" and rejected as "pulz ii"; every other word, the empty one
    // included, gives type 0.
    const std::vector<std::pair<const char*, int>> cases{
        {"pulz2", 16},    {"Pulz II", 16}, {"  Pulz II ", 16}, {"PULZ2", 16}, {"quartavel", 1},
        {"QUARTAVEL", 1}, {"pulz ii", 0},  {"pulz", 0},        {"pulz2x", 0}, {"", 0},
    };
    for (const auto& [word, type] : cases)
        EXPECT_EQ (FirmwareFile::modelFromName (word), type) << word;
}

TEST (FirmwareFileName, ReadsTypeVersionAndHashFromTheName)
{
    // Four repetitions of 16 digits give 64 hex digits, the length of a SHA-256 hash.
    const auto hash = juce::String::repeatedString ("0123456789abcdef", 4);
    struct Case
    {
        juce::String name;
        bool valid;
        std::uint16_t type;
        const char* version;
    };
    // The hash must have exactly 64 digits (63 and 65 fail), "6.05" is rejected, a "-BETA" suffix
    // is given back as "-beta", and an upper-case hash is accepted.
    const std::vector<Case> cases{
        {"pulz2-6.5-beta-" + hash + ".fw", true, 16, "6.5-beta"},
        {"quartavel-6.5-" + hash + ".fw", true, 1, "6.5"},
        {"pulz2-6.5-" + hash.toUpperCase() + ".FW", true, 16, "6.5"}, // the extension is not checked here
        {"pulz2-6.5-" + hash, false, 0, ""}, // without an extension the version's point starts one
        {"Pulz2-6.6-BETA-" + hash + ".fw", true, 16, "6.6-beta"},
        {"pulz2_6.5-" + hash + ".fw", false, 0, ""}, // underscore for the first "-"
        {"pulz3-6.5-" + hash + ".fw", false, 0, ""},
        {"pulz2-6.5-" + hash.dropLastCharacters (1) + ".fw", false, 0, ""},
        {"pulz2-6.5-" + hash + "0.fw", false, 0, ""},
        {"pulz2-6.05-" + hash + ".fw", false, 0, ""},
        {"pulz2-" + hash + ".fw", false, 0, ""}, // no version
        {"pulz2.fw", false, 0, ""},
        {".fw", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases)
    {
        // Starting at 99 makes any write visible; type is only compared on valid rows.
        std::uint16_t type = 99;
        FirmwareRelease release;
        EXPECT_EQ (FirmwareFile::parseName (c.name, type, release), c.valid) << c.name;
        if (!c.valid)
            continue;
        EXPECT_EQ (type, c.type) << c.name;
        EXPECT_EQ (release.version.text, juce::String (c.version)) << c.name;
        // Also checked on the upper-case row, so parseName must hand back the hash lower-cased.
        EXPECT_EQ (release.sha256, hash) << c.name;
    }
}

TEST (FirmwareFileName, TakesTheNameAfterEitherPathSeparator)
{
    EXPECT_EQ (FirmwareFile::fileNameOf ("C:\\Users\\a\\pulz2-6.5-x.fw"), juce::String ("pulz2-6.5-x.fw"));
    // The directory "dir.v2" holds a dot, so the name must be cut at the last separator and not at
    // a dot.
    EXPECT_EQ (FirmwareFile::fileNameOf ("/home/a/dir.v2/pulz2-6.5-x.fw"), juce::String ("pulz2-6.5-x.fw"));
    EXPECT_EQ (FirmwareFile::fileNameOf ("pulz2.fw"), juce::String ("pulz2.fw"));
}

// A temporary folder with firmware files written by the test.
class FirmwareFileLoad : public ::testing::Test
{
protected:
    // Asserted because every write below goes into this folder.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // An empty block gives an empty file, which the load treats as missing and the name check
    // rejects.
    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // Builds "<word>-<version>-<hash>.fw" with the SHA-256 of exactly these bytes, so the name
    // announces the content unless word or version are chosen to disagree with it.
    static juce::String nameFor (const juce::MemoryBlock& image, const char* word, const char* version)
    {
        return juce::String (word) + "-" + version + "-" +
               FirmwareImageBuilder::releaseFor (image, version).sha256 + ".fw";
    }

    // getNonexistentChildFile picks a name not present yet, so an existing folder of that name is
    // never reused or deleted.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("kestrin-firmware-file-test", {}, false);
};

// Code 0x4305 and the name's "6.5-beta" agree, as a load requires; the catalog keeps type 16, the
// version and the builder's default pages 4, 5 and 6, and the name check alone yields the same
// type and code.
TEST_F (FirmwareFileLoad, LoadsAFileWhoseNameAnnouncesItsContent)
{
    FirmwareImageBuilder builder;
    builder.firmwareCode = 0x4305; // 6.5-beta
    const auto image = builder.build();
    const auto file = write (nameFor (image, "pulz2", "6.5-beta"), image);

    FirmwareCatalog catalog;
    EXPECT_EQ (loadFirmwareFile (catalog, file.getFullPathName()), FirmwareImageResult::valid);
    EXPECT_EQ (catalog.imageDeviceType, 16);
    EXPECT_EQ (catalog.imageVersion().text, juce::String ("6.5-beta"));
    EXPECT_EQ (catalog.pageNumbers, (std::vector<int>{4, 5, 6}));

    std::uint16_t type = 0;
    FirmwareVersion version;
    ASSERT_TRUE (checkFirmwareFileName (file.getFullPathName(), type, version));
    EXPECT_EQ (type, 16);
    EXPECT_EQ (version.code, 0x4305);
}

TEST_F (FirmwareFileLoad, ReportsEachKindOfBadFileAndKeepsNoImage)
{
    const auto image = FirmwareImageBuilder().build();
    const auto goodName = nameFor (image, "pulz2", "6.5");

    FirmwareImageBuilder quartavel;
    quartavel.deviceType = 1;
    const auto quartavelImage = quartavel.build();

    FirmwareImageBuilder newer;
    newer.formatByte = 2;
    const auto newerImage = newer.build();

    // Byte 100 lies in the first page's data (the record starts at byte 32, its data at 40), so
    // that page's CRC fails while the hash in the name is of the damaged bytes.
    juce::MemoryBlock damaged (image);
    damaged[100] ^= 1;
    juce::MemoryBlock oversized;
    oversized.setSize ((std::size_t)FirmwareFile::maxFileBytes + 1, true);

    struct Case
    {
        juce::String path;
        FirmwareImageResult expected;
    };
    // An empty path, a folder, an absent file, a relative name and an empty file all count as
    // missing. A malformed name gives invalidName even over a sound image. A matching hash over
    // the wrong model, version or structure is an invalid image, the format byte 2 has its own
    // result, and one byte over maxFileBytes is invalid.
    const std::vector<Case> cases{
        {"", FirmwareImageResult::fileMissing},
        {folder.getFullPathName(), FirmwareImageResult::fileMissing},
        {folder.getChildFile (nameFor (image, "pulz2", "6.4")).getFullPathName(),
         FirmwareImageResult::fileMissing},
        {goodName, FirmwareImageResult::fileMissing}, // a relative path names no file
        {write ("pulz2_6.5-" + FirmwareImageBuilder::releaseFor (image, "6.5").sha256 + ".fw", image)
             .getFullPathName(),
         FirmwareImageResult::invalidName},
        {write (nameFor (image, "pulz2", "6.7"), {}).getFullPathName(), FirmwareImageResult::fileMissing},
        {write (nameFor (damaged, "pulz2", "6.5"), damaged).getFullPathName(),
         FirmwareImageResult::invalidImage},
        {write (nameFor (quartavelImage, "pulz2", "6.5"), quartavelImage).getFullPathName(),
         FirmwareImageResult::invalidImage},
        {write (nameFor (image, "pulz2", "6.6"), image).getFullPathName(), FirmwareImageResult::invalidImage},
        {write (nameFor (newerImage, "pulz2", "6.5"), newerImage).getFullPathName(),
         FirmwareImageResult::newerFormat},
        {write (nameFor (oversized, "pulz2", "6.5"), oversized).getFullPathName(),
         FirmwareImageResult::invalidImage},
    };
    for (const auto& c : cases)
    {
        FirmwareCatalog catalog;
        catalog.imageBytes = image; // a previous image is always freed
        EXPECT_EQ (loadFirmwareFile (catalog, c.path), c.expected) << c.path;
        EXPECT_TRUE (catalog.imageBytes.isEmpty()) << c.path;
    }
}

TEST_F (FirmwareFileLoad, ChecksChosenFilesByNameExtensionAndSize)
{
    const auto image = FirmwareImageBuilder().build();
    const auto hash = FirmwareImageBuilder::releaseFor (image, "6.5").sha256;
    // One byte suffices, since this check reads only the name, the size and whether the file
    // exists.
    const juce::MemoryBlock someBytes ("x", 1);

    const std::vector<std::pair<juce::String, bool>> cases{
        {write ("quartavel-6.5-" + hash + ".fw", someBytes).getFullPathName(), true}, // content is not read
        {write ("pulz2-6.5-" + hash + ".FW", someBytes).getFullPathName(), false},
        {write ("pulz2-6.5-" + hash + ".bin", someBytes).getFullPathName(), false},
        {write ("pulz2-6.5-" + hash, someBytes).getFullPathName(), false},
        {write ("pulz2-6.5-" + hash + ".fw", {}).getFullPathName(), false}, // empty
        {write ("pulz2_6.5-" + hash + ".fw", someBytes).getFullPathName(), false},
        {folder.getChildFile ("pulz2-6.6-" + hash + ".fw").getFullPathName(), false}, // missing
        {"", false},
    };
    for (const auto& [path, valid] : cases)
    {
        std::uint16_t type = 99;
        FirmwareVersion version;
        EXPECT_EQ (checkFirmwareFileName (path, type, version), valid) << path;
        // type is written only on success; each failing row leaves 99, and the single valid row is
        // the Quartavel file, type 1.
        EXPECT_EQ (type, valid ? 1 : 99) << path;
    }
}

} // namespace
