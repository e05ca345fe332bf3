/*
 * Tests verifyFirmwareImage, which checks catalog bytes against an announced release and the
 * catalog's device type, and pagesNotInImage, which lists the pages to erase. Images come from
 * FirmwareImageBuilder and are sometimes damaged afterwards at offsets that follow its layout. A
 * rejected image must leave the catalog without bytes, pages or version. The release is normally
 * computed from the final bytes so only the broken rule can fail; one test alters the release
 * instead, to show the hash is checked before the structure.
 */
#include "TestSupport.h"

#include "firmware/FirmwareCatalog.h"
#include "firmware/FirmwareImageBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace PulzConfig;
using PulzConfig::TestSupport::FirmwareImageBuilder;

namespace
{
// The first record follows the 32-byte header; each record is the page word, the data CRC and 1024
// data bytes.
constexpr std::size_t firstRecord = 32;
constexpr std::size_t recordSize = 1032;

// Overwrites four bytes at offset with the word in little-endian order, as the builder writes it.
void putWord (juce::MemoryBlock& image, std::size_t offset, std::uint32_t word)
{
    const auto le = juce::ByteOrder::swapIfBigEndian (word);
    std::memcpy (static_cast<char*> (image.getData()) + offset, &le, sizeof (le));
}

// Loads the bytes into a catalog for the given device type and verifies them against a release.
FirmwareImageResult verify (FirmwareCatalog& catalog, const juce::MemoryBlock& image,
                            const FirmwareRelease& release, std::uint16_t imageDeviceType = 16)
{
    catalog.imageBytes.replaceAll (image.getData(),
                                   image.getSize()); // copying an empty block is undefined in JUCE
    // The catalog's type is the connected device's; the image's type has to match it unless it is
    // 0.
    catalog.imageDeviceType = imageDeviceType;
    return verifyFirmwareImage (catalog, release);
}

TEST (FirmwareImage, AcceptsASoundImageAndKeepsItsPages)
{
    FirmwareImageBuilder builder;
    // 0x80000004 is read as page 4, so the expected numbers are 9, 4 and 40.
    builder.pageWords = {9, 0x80000004u, 40}; // bit 31 is a flag, not part of the number
    const auto image = builder.build();
    // 32 header bytes plus 3 × 1032 plus 4 trailer bytes make 3132.
    ASSERT_EQ (image.getSize(), 3 * recordSize + 36);

    FirmwareCatalog catalog;
    EXPECT_EQ (verify (catalog, image, FirmwareImageBuilder::releaseFor (image, "6.5")),
               FirmwareImageResult::valid);
    EXPECT_EQ (catalog.pageCount, 3);
    EXPECT_EQ (catalog.pageNumbers, (std::vector<int>{9, 4, 40}));
    EXPECT_EQ (catalog.imageBytes, image);
    EXPECT_EQ (catalog.imageVersion().text, juce::String ("6.5"));
}

// Each case breaks one rule of the format; the release always announces the bytes as they are, so only the
// broken rule can fail.
TEST (FirmwareImage, RejectsMalformedImagesAndFreesThem)
{
    struct Case
    {
        const char* name;
        std::function<void (FirmwareImageBuilder&)> setUp;
        std::function<void (juce::MemoryBlock&)> damage;
        FirmwareImageResult expected;
    };
    const auto noSetUp = [] (FirmwareImageBuilder&) {};
    const auto noDamage = [] (juce::MemoryBlock&) {};
    // Offsets follow the layout: byte 1 is in the magic, byte 8 holds the page count, byte 20 is
    // in the IV, firstRecord + 4 is the first page CRC, and firstRecord + recordSize + 8 + 100 is
    // data byte 100 of the second page. Format 0 and format 2 both give newerFormat.
    const std::vector<Case> cases{
        {"31 bytes", noSetUp, [] (juce::MemoryBlock& m) { m.setSize (31); },
         FirmwareImageResult::invalidImage},
        {"empty", noSetUp, [] (juce::MemoryBlock& m) { m.reset(); }, FirmwareImageResult::invalidImage},
        {"magic letter", noSetUp, [] (juce::MemoryBlock& m) { m[1] = 'Z'; },
         FirmwareImageResult::invalidImage},
        {"magic not ended", [] (FirmwareImageBuilder& b) { b.terminatorByte = 'X'; }, noDamage,
         FirmwareImageResult::invalidImage},
        {"format 2", [] (FirmwareImageBuilder& b) { b.formatByte = 2; }, noDamage,
         FirmwareImageResult::newerFormat},
        {"format 0", [] (FirmwareImageBuilder& b) { b.formatByte = 0; }, noDamage,
         FirmwareImageResult::newerFormat},
        {"one byte longer", noSetUp, [] (juce::MemoryBlock& m) { m.append ("", 1); },
         FirmwareImageResult::invalidImage},
        {"one byte shorter", noSetUp, [] (juce::MemoryBlock& m) { m.setSize (m.getSize() - 1); },
         FirmwareImageResult::invalidImage},
        {"page count wraps the size", noSetUp, [] (juce::MemoryBlock& m) { putWord (m, 8, 0x80000003u); },
         FirmwareImageResult::invalidImage},
        // Sound in every other respect (36 bytes, the trailer over the header alone), but flashing it would
        // erase the firmware and write nothing.
        {"no pages", [] (FirmwareImageBuilder& b) { b.pageWords.clear(); }, noDamage,
         FirmwareImageResult::invalidImage},
        {"page 3", [] (FirmwareImageBuilder& b) { b.pageWords = {3}; }, noDamage,
         FirmwareImageResult::invalidImage},
        {"page 128", [] (FirmwareImageBuilder& b) { b.pageWords = {128}; }, noDamage,
         FirmwareImageResult::invalidImage},
        {"page twice",
         [] (FirmwareImageBuilder& b) {
             // Page 5 twice, even with page 6 between the two records.
             b.pageWords = {5, 6, 5};
         },
         noDamage, FirmwareImageResult::invalidImage},
        {"page twice, once flagged",
         [] (FirmwareImageBuilder& b) {
             // Without the flag bit 0x80000005 is page 5 again, so it counts as a duplicate.
             b.pageWords = {5, 0x80000005u};
         },
         noDamage, FirmwareImageResult::invalidImage},
        {"page data changed", noSetUp,
         [] (juce::MemoryBlock& m) { m[firstRecord + recordSize + 8 + 100] ^= 1; },
         FirmwareImageResult::invalidImage},
        {"page CRC changed", noSetUp, [] (juce::MemoryBlock& m) { m[firstRecord + 4] ^= 0x10; },
         FirmwareImageResult::invalidImage},
        {"trailer changed", noSetUp, [] (juce::MemoryBlock& m) { m[m.getSize() - 1] ^= 0x80; },
         FirmwareImageResult::invalidImage},
        {"IV changed after the trailer was made", noSetUp, [] (juce::MemoryBlock& m) { m[20] ^= 1; },
         FirmwareImageResult::invalidImage},
        {"other firmware code", [] (FirmwareImageBuilder& b) { b.firmwareCode = 0x0306; }, noDamage,
         FirmwareImageResult::invalidImage},
        {"other device type", [] (FirmwareImageBuilder& b) { b.deviceType = 1; }, noDamage,
         FirmwareImageResult::invalidImage},
    };

    for (const auto& c : cases)
    {
        FirmwareImageBuilder builder;
        c.setUp (builder);
        auto image = builder.build();
        c.damage (image);

        FirmwareCatalog catalog;
        EXPECT_EQ (verify (catalog, image, FirmwareImageBuilder::releaseFor (image, "6.5")), c.expected)
            << c.name;
        EXPECT_TRUE (catalog.imageBytes.isEmpty()) << c.name;
        EXPECT_TRUE (catalog.pageNumbers.empty()) << c.name;
        // The version is reset to the invalid code along with the bytes and pages.
        EXPECT_EQ (catalog.imageVersion().code, invalidFirmwareCode) << c.name;
    }
}

TEST (FirmwareImage, ChecksTheAnnouncedHashBeforeTheStructure)
{
    const auto image = FirmwareImageBuilder().build();
    auto release = FirmwareImageBuilder::releaseFor (image, "6.5");
    FirmwareCatalog catalog;

    auto otherHash = release;
    // Changing only the first hex digit keeps length and form, so only the value can fail.
    otherHash.sha256 = release.sha256.replaceSection (0, 1, release.sha256[0] == 'a' ? "b" : "a");
    EXPECT_EQ (verify (catalog, image, otherHash), FirmwareImageResult::invalidImage);

    auto upperCaseHash = release;
    upperCaseHash.sha256 = release.sha256.toUpperCase(); // the list lower-cases; the check compares exactly
    EXPECT_EQ (verify (catalog, image, upperCaseHash), FirmwareImageResult::invalidImage);

    // A newer format announced by the right hash is reported as such; the same bytes under a wrong hash not.
    FirmwareImageBuilder newer;
    newer.formatByte = 2;
    const auto newerImage = newer.build();
    EXPECT_EQ (verify (catalog, newerImage, release), FirmwareImageResult::invalidImage);
}

// With the catalog's type 0 an image of type 7 is accepted; against 16 it is rejected like any
// other mismatch.
TEST (FirmwareImage, TreatsUnknownDeviceTypesAsNone)
{
    FirmwareImageBuilder builder;
    builder.deviceType = 7;
    const auto image = builder.build();
    const auto release = FirmwareImageBuilder::releaseFor (image, "6.5");

    FirmwareCatalog catalog;
    EXPECT_EQ (verify (catalog, image, release, 0), FirmwareImageResult::valid);
    EXPECT_EQ (verify (catalog, image, release, 16), FirmwareImageResult::invalidImage);
}

TEST (FirmwareImage, ErasesThePagesTheImageLacksBelowTheBoundOfItsVersion)
{
    std::vector<std::uint32_t> pages;
    for (std::uint32_t page = 4; page <= 20; ++page)
        pages.push_back (page);
    pages.push_back (0x80000028u); // page 40, flagged

    std::vector<int> upTo31{21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    std::vector<int> upTo47;
    for (int page = 21; page <= 47; ++page)
        if (page != 40)
            upTo47.push_back (page);

    struct Case
    {
        std::uint16_t code;
        const char* text;
        std::vector<int> erased;
    };
    const std::vector<Case> cases{
        {0x0200, "4.0", upTo31}, {0x4200, "4.0-beta", upTo31}, {0x0180, "3.0", upTo31},
        {0x0201, "4.1", upTo47}, {0x0305, "6.5", upTo47},
    };
    for (const auto& c : cases)
    {
        FirmwareImageBuilder builder;
        builder.firmwareCode = c.code;
        builder.pageWords = pages;
        const auto image = builder.build();

        FirmwareCatalog catalog;
        ASSERT_EQ (verify (catalog, image, FirmwareImageBuilder::releaseFor (image, c.text)),
                   FirmwareImageResult::valid)
            << c.text;
        EXPECT_EQ (pagesNotInImage (catalog), c.erased) << c.text;
    }
}

} // namespace
