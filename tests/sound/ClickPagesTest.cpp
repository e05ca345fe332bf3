/*
 * Checks how AudioClickProcessor splits a click into pageCount pages of 512 samples for the
 * device. Each Page word packs two 16-bit samples, the even one in the low half. Pages outside the
 * click come back zero. It also checks that setErased and setRaw load a click directly, mark it ok
 * and clear an earlier error.
 */
#include "sound/SoundTestSupport.h"

#include "core/SoundSlot.h"

#include <climits>

using namespace PulzConfig::SoundTest;

namespace
{
using Page = AudioClickProcessor::Page;
static constexpr int pageCount = AudioClickProcessor::pageCount;
static constexpr int samplesPerPage = 512;

// Every sample value differs from its neighbours, and both signs and both bytes vary.
AudioClickProcessor::Samples pattern()
{
    AudioClickProcessor::Samples samples{};
    for (int i = 0; i < clickLength; ++i)
        samples[(size_t)i] = (std::int16_t) (i * 37 - 30000);
    return samples;
}

// The page's words sent little-endian, as the device receives them.
std::vector<std::uint8_t> wireBytes (const Page& words)
{
    // The least significant byte of each word comes first.
    std::vector<std::uint8_t> bytes;
    for (const auto word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back ((std::uint8_t) (word >> shift));
    return bytes;
}

std::vector<std::uint8_t> littleEndianSamples (const AudioClickProcessor::Samples& samples, int first)
{
    std::vector<std::uint8_t> bytes;
    for (int i = first; i < first + samplesPerPage; ++i)
    {
        const auto bits = (std::uint16_t)samples[(size_t)i];
        bytes.push_back ((std::uint8_t) (bits & 0xFF));
        bytes.push_back ((std::uint8_t) (bits >> 8));
    }
    return bytes;
}
} // namespace

TEST (ClickPages, RawSamplesBecomePagesOf512LittleEndianSamples)
{
    AudioClickProcessor processor;
    processor.setRaw (pattern());
    EXPECT_TRUE (processor.isOk());
    EXPECT_EQ (processor.getSamples(), pattern());

    Page words{};
    for (int p = 0; p < pageCount; ++p)
    {
        SCOPED_TRACE (p);
        processor.getPage (p, words);
        EXPECT_EQ (wireBytes (words), littleEndianSamples (pattern(), p * samplesPerPage));
    }

    processor.getPage (1, words);
    // Word 3 of page 1 holds samples 512 + 6 and 512 + 7: sample 518 in the low half and 519 in
    // the high half.
    EXPECT_EQ (words[3], (std::uint32_t) (std::uint16_t)pattern()[518] |
                             (std::uint32_t) (std::uint16_t)pattern()[519] << 16);
    processor.getPage (7, words);
    // The high half of the last word on the last page is sample 4095.
    EXPECT_EQ (words[255] >> 16, (std::uint16_t)pattern()[4095]);
}

TEST (ClickPages, ErasedAndRawClicksReplaceAFailureAndClearItsError)
{
    AudioClickProcessor processor;
    ASSERT_FALSE (processor.processFile (juce::File(), true, true, true, true));

    processor.setErased();
    EXPECT_TRUE (processor.isOk());
    EXPECT_TRUE (processor.getError().isEmpty());
    EXPECT_EQ (PulzConfig::SoundSlot::classify (processor.getSamples()), PulzConfig::SoundSlotStatus::empty);
    Page words{};
    for (int p = 0; p < pageCount; ++p)
    {
        processor.getPage (p, words);
        for (const auto word : words)
            ASSERT_EQ (word, 0xFFFFFFFFu) << "page " << p;
    }

    ASSERT_FALSE (processor.processFile (juce::File(), true, true, true, true));
    processor.setRaw ({});
    EXPECT_TRUE (processor.isOk());
    EXPECT_TRUE (processor.getError().isEmpty());
}

TEST (ClickPages, PagesOutsideTheClickAreZero)
{
    AudioClickProcessor processor;
    processor.setErased();

    for (const int page : {8, 9, 100, -1, INT_MIN, INT_MAX})
    {
        SCOPED_TRACE (page);
        Page words;
        // The fill shows that getPage writes zeros for a page outside the click instead of leaving
        // the buffer as it was.
        words.fill (0xABABABABu);
        processor.getPage (page, words);
        EXPECT_EQ (words, Page{});
    }
}
