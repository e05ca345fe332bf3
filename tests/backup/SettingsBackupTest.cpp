/*
 * Tests the settings backup text format through composeSettingsBackup and parseSettingsBackup. A
 * backup has three lines: a header naming format version, kind, device type, layout and saved or
 * draft; a lower-case hex payload; and the SHA-256 hex digest of the first two lines, each ended
 * by a line feed. The parser checks line count, digest, header, length and digits, values and
 * delay in that order, and some failure cases break two steps to prove it. Every parse runs on
 * marker records, so a failed parse must leave image, sounds and delay exactly as given.
 */
#include "BackupTestSupport.h"

#include "backup/SettingsBackup.h"
#include "core/DeviceType.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace PulzConfig
{
namespace
{
using namespace TestSupport;

// Each message belongs to one parser step; the failure table expects exactly these texts.
const juce::String notSupported ("This is not a supported settings backup.");
const juce::String badChecksum ("The backup checksum does not match.");
const juce::String wrongKind ("This backup has a different type, device model, or settings format.");
const juce::String badData ("The backup data has an invalid length or byte value.");
const juce::String cannotUse ("The backup contains settings or presets that this Pulz cannot use.");
const juce::String badDelay ("The backup contains an invalid MIDI Out 2 delay.");

// Payload bytes for all sound slots, at two bytes per 16-bit sample.
constexpr int soundByteCount = soundSlotCount * SoundSlot::sampleCount * 2;

// The three lines of a composed backup, after checking that each ends in a single line feed.
juce::StringArray composedLines (const juce::String& text)
{
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.endsWithChar ('\n'));
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    EXPECT_EQ (lines.size(), 4); // three lines and the empty rest after the last line feed
    EXPECT_TRUE (lines[3].isEmpty());
    lines.removeRange (3, 1);
    return lines;
}

// Parses onto copies of start with marker records, so a failure that touches anything shows.
struct ParseRun
{
    // message is empty on success; the other three are the records the parser writes into.
    juce::String message;
    SettingsImage image;
    BackupSounds sounds;
    DelayRequest delay;
};

// Samples of 5 with status readFailed and soundsPresent set. A successful parse without sounds
// clears all three, as expectNoSounds shows, so these markers reveal whether the record was
// touched.
BackupSounds markerSounds()
{
    BackupSounds sounds;
    for (auto& slot : sounds.slots)
    {
        slot.samples.fill (5);
        slot.status = SoundSlotStatus::readFailed;
    }
    sounds.soundsPresent = true;
    return sounds;
}

// Delay 77 is not a value any case composes, so it marks a delay record the parser left alone.
const DelayRequest markerDelay { 77, true };

ParseRun parse (const juce::String& text, std::uint16_t type, bool presetsOnly, const SettingsImage& start)
{
    ParseRun run;
    run.image = start;
    run.sounds = markerSounds();
    run.delay = markerDelay;
    // Both optional records are passed, so the parser may write to every output.
    run.message = parseSettingsBackup (text, type, presetsOnly, run.image, &run.sounds, &run.delay);
    return run;
}

void expectSoundsUntouched (const BackupSounds& sounds)
{
    const auto marker = markerSounds();
    EXPECT_TRUE (sounds.soundsPresent);
    for (std::size_t s = 0; s < sounds.slots.size(); ++s)
    {
        EXPECT_TRUE (sounds.slots[s].samples == marker.slots[s].samples) << "slot " << s;
        EXPECT_EQ (sounds.slots[s].status, SoundSlotStatus::readFailed);
    }
}

void expectNoSounds (const BackupSounds& sounds)
{
    EXPECT_FALSE (sounds.soundsPresent);
    for (const auto& slot : sounds.slots)
    {
        // A parse that found no sounds must reset each slot to silence with status notRead.
        EXPECT_TRUE (std::all_of (slot.samples.begin(), slot.samples.end(), [] (auto s) { return s == 0; }));
        EXPECT_EQ (slot.status, SoundSlotStatus::notRead);
    }
}

void expectTestSounds (const BackupSounds& sounds)
{
    EXPECT_TRUE (sounds.soundsPresent);
    expectSamplesEqual (sounds.slots, testSounds());
    // The backup carries only samples, so the statuses come from them: U.1 (all -1) reads as
    // empty, U.2 (all 0) as silent, and the ramp and the click as custom.
    EXPECT_EQ (sounds.slots[0].status, SoundSlotStatus::empty);
    EXPECT_EQ (sounds.slots[1].status, SoundSlotStatus::silent);
    EXPECT_EQ (sounds.slots[2].status, SoundSlotStatus::custom);
    EXPECT_EQ (sounds.slots[3].status, SoundSlotStatus::custom);
}

// ---- composing ------------------------------------------------------------------------------------------

TEST (ComposeSettingsBackup, SettingsWithDelayAreByteExact)
{
    auto image = fixedPulz2Image();
    image.bytes[SettingsImage::layoutByte] = 4; // the header follows the delay request, not the image

    const auto text = composeSettingsBackup (DeviceType::pulz2, image, false, false, nullptr, { -25, true });
    const auto lines = composedLines (text);
    ASSERT_EQ (lines.size(), 3);

    // Layout 5 in the header follows the present delay, whatever byte 25 held.
    EXPECT_EQ (lines[0], "PulzConfig 1 settings 16 5 saved");
    // 356 hex digits are the 176-byte image plus two delay bytes; 0xE7 0xFF is -25 as a
    // little-endian 16-bit value (0xFFE7).
    EXPECT_EQ (lines[1].length(), 356);
    EXPECT_TRUE (lines[1].endsWith ("e7ff"));
    EXPECT_EQ (lines[1], hexOf (settingsPayload (image, 5, { 0xE7, 0xFF })));
    EXPECT_EQ (lines[1], lines[1].toLowerCase());
    EXPECT_EQ (lines[2], sha256Hex (lines[0] + "\n" + lines[1] + "\n"));
    EXPECT_EQ (lines[2].length(), 64);
    EXPECT_EQ (text, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");

    const auto run = parse (text, DeviceType::pulz2, false, imageWithPresets ({ presetD }));
    EXPECT_EQ (run.message, juce::String());
    // Parsing yields the unmodified fixed image, since its byte 25 already holds 5.
    EXPECT_EQ (run.image, fixedPulz2Image());
    EXPECT_EQ (run.image.layout(), 5);
    EXPECT_EQ (run.delay, (DelayRequest { -25, true }));
}

TEST (ComposeSettingsBackup, HeaderAndPayloadPerKind)
{
    struct Case
    {
        const char* name;
        std::uint16_t type;
        bool presetsOnly;
        bool draft;
        bool withSounds;
        DelayRequest delay;
        const char* header;
        int payloadBytes;
    };
    // A settings payload is the 176-byte image, plus 2 delay bytes when a delay is present, plus
    // the sound bytes. A preset list is always 150 bytes under a version 1, layout 4 header,
    // whatever sounds or delay are given. An absent delay record is ignored even when it holds a
    // value.
    const std::vector<Case> cases {
        { "settings", 16, false, false, false, {}, "PulzConfig 1 settings 16 4 saved", 176 },
        { "settings draft", 16, false, true, false, {}, "PulzConfig 1 settings 16 4 draft", 176 },
        { "older model with delay", 1, false, false, false, { 0, true }, "PulzConfig 1 settings 1 5 saved", 178 },
        { "absent delay value is ignored", 16, false, false, false, { 300, false },
          "PulzConfig 1 settings 16 4 saved", 176 },
        { "sounds", 16, false, false, true, {}, "PulzConfig 2 settings 16 4 saved", 176 + soundByteCount },
        { "sounds and delay", 16, false, true, true, { -25, true }, "PulzConfig 2 settings 16 5 draft",
          178 + soundByteCount },
        { "preset list", 16, true, false, false, {}, "PulzConfig 1 presets 16 4 saved", 150 },
        { "preset list ignores sounds and delay", 16, true, false, true, { -25, true },
          "PulzConfig 1 presets 16 4 saved", 150 },
        { "preset list draft, older model", 1, true, true, false, {}, "PulzConfig 1 presets 1 4 draft", 150 },
    };
    const auto image = fixedPulz2Image();
    const auto sounds = testSounds();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = composeSettingsBackup (c.type, image, c.presetsOnly, c.draft,
                                                 c.withSounds ? &sounds : nullptr, c.delay);
        const auto lines = composedLines (text);
        ASSERT_EQ (lines.size(), 3);
        EXPECT_EQ (lines[0], juce::String (c.header));
        // Two hex digits per byte, lower case only.
        EXPECT_EQ (lines[1].length(), 2 * c.payloadBytes);
        EXPECT_TRUE (lines[1].containsOnly ("0123456789abcdef"));
        EXPECT_EQ (lines[2], sha256Hex (lines[0] + "\n" + lines[1] + "\n"));

        if (c.presetsOnly)
        {
            EXPECT_EQ (lines[1], hexOf (presetPayload (image)));
            continue;
        }
        // The expected payload is built independently: byte 25 is set from the delay's presence,
        // then come the low and high delay bytes, then the samples.
        const std::uint8_t layout = c.delay.present ? 5 : 4;
        std::vector<std::uint8_t> expected = settingsPayload (image, layout);
        if (c.delay.present)
            expected = expected + std::vector<std::uint8_t> { (std::uint8_t) (c.delay.value & 0xFF),
                                                              (std::uint8_t) ((c.delay.value >> 8) & 0xFF) };
        if (c.withSounds)
            expected = expected + soundBytes (sounds);
        EXPECT_TRUE (lines[1] == hexOf (expected));
    }
}

TEST (ComposeSettingsBackup, DelayIsSigned16BitLittleEndian)
{
    struct Case
    {
        std::int32_t delay;
        const char* lastDigits;
    };
    // 999 is 0x03E7, written e7 03; -999 is 0xFC19 in 16-bit two's complement, written 19 fc.
    for (const auto c : { Case { -25, "e7ff" }, Case { 0, "0000" }, Case { 1, "0100" }, Case { 999, "e703" },
                          Case { -999, "19fc" }, Case { -1, "ffff" } })
    {
        const auto text = composeSettingsBackup (DeviceType::pulz2, fixedPulz2Image(), false, false, nullptr,
                                                 { c.delay, true });
        const auto payload = composedLines (text)[1];
        EXPECT_EQ (payload.length(), 356);
        EXPECT_EQ (payload.getLastCharacters (4), juce::String (c.lastDigits)) << c.delay;
    }
}

TEST (ComposeSettingsBackup, SoundSamplesFollowTheSettingsLittleEndian)
{
    const auto sounds = testSounds();
    const auto text = composeSettingsBackup (DeviceType::pulz2, fixedPulz2Image(), false, false, &sounds, {});
    const auto payload = composedLines (text)[1];
    // Hex offset of slot U.4: two digits for each of the 176 settings bytes and for the three
    // earlier slots' sample bytes.
    const int u4 = 2 * (176 + 3 * SoundSlot::sampleCount * 2);
    EXPECT_EQ (payload.substring (2 * 176, 2 * 176 + 8), "ffffffff"); // U.1 erased
    EXPECT_EQ (payload.substring (u4, u4 + 8), "ff7f0080");         // 32767, -32768
    // The last sample of U.4 is 0, so the payload ends in 0000.
    EXPECT_TRUE (payload.endsWith ("0000"));
}

// ---- round trips ----------------------------------------------------------------------------------------

TEST (SettingsBackupRoundTrip, ComposeThenParseGivesTheSameValues)
{
    struct Case
    {
        const char* name;
        std::uint16_t type;
        bool presetsOnly;
        bool draft;
        bool withSounds;
        DelayRequest delay;
    };
    const std::vector<Case> cases {
        { "settings without delay", 16, false, false, false, {} },
        { "settings with delay", 16, false, false, false, { -25, true } },
        { "lowest delay", 16, false, true, false, { -999, true } },
        { "highest delay", 16, false, false, false, { 999, true } },
        { "older model, delay 0", 1, false, false, false, { 0, true } },
        { "sounds", 16, false, false, true, {} },
        { "sounds and delay", 16, false, true, true, { -25, true } },
        { "older model with sounds", 1, false, false, true, { 12, true } },
        { "preset list", 16, true, false, false, {} },
        { "preset list, sounds and delay ignored", 16, true, false, true, { -25, true } },
        { "preset list, older model", 1, true, true, false, {} },
    };
    const auto source = fixedPulz2Image();
    const auto sounds = testSounds();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each parse starts from a different image, with one preset and current index 0, so
        // anything the backup fails to set shows.
        const auto start = imageWithPresets ({ presetD }, 0);
        const auto text = composeSettingsBackup (c.type, source, c.presetsOnly, c.draft,
                                                 c.withSounds ? &sounds : nullptr, c.delay);
        const auto run = parse (text, c.type, c.presetsOnly, start);
        ASSERT_EQ (run.message, juce::String());

        auto expected = source;
        // A preset list replaces only bytes 26 onward and leaves the delay marker in place.
        if (c.presetsOnly)
        {
            expected = start;
            std::copy (source.bytes.begin() + 26, source.bytes.end(), expected.bytes.begin() + 26);
            EXPECT_EQ (run.delay, markerDelay);
        }
        else
        {
            // Byte 25 comes out as 5 or 4 depending on whether a delay is present, like the
            // header.
            expected.bytes[SettingsImage::layoutByte] = c.delay.present ? 5 : 4;
            EXPECT_EQ (run.delay.present, c.delay.present);
            if (c.delay.present)
            {
                EXPECT_EQ (run.delay.value, c.delay.value);
            }
        }
        EXPECT_EQ (run.image, expected);

        // Even a preset list parse clears the sound record: expectNoSounds applies there although
        // sounds were passed to the composer.
        if (c.withSounds && ! c.presetsOnly)
            expectTestSounds (run.sounds);
        else
            expectNoSounds (run.sounds);
    }
}

// ---- reading: failures ----------------------------------------------------------------------------------

struct FailureCase
{
    const char* name;
    juce::String text;
    std::uint16_t type;
    bool presetsOnly;
    juce::String message;
    SettingsImage start;
};

TEST (ParseSettingsBackup, EveryFailureHasItsMessageAndChangesNothing)
{
    const auto image = fixedPulz2Image();
    const juce::String header5 ("PulzConfig 1 settings 16 5 saved");
    const juce::String header4 ("PulzConfig 1 settings 16 4 saved");
    const auto payload5 = hexOf (settingsPayload (image, 5, { 0xE7, 0xFF }));
    const auto payload4 = hexOf (settingsPayload (image, 4));
    // good is the accepted layout 5 backup; presets is an accepted preset list, used where the
    // kind must not match.
    const auto good = signedBackup (header5, payload5);
    const auto presets = signedBackup ("PulzConfig 1 presets 16 4 saved", hexOf (presetPayload (image)));
    // Digest of the layout 5 text with LF ends. Cases that alter the header or payload but keep
    // this digest must fail the checksum.
    const auto digest = sha256Hex (header5 + "\n" + payload5 + "\n");

    // Copies of the fixed image with one raw byte changed, for values the device cannot use, such
    // as byte 5 set to 3 in the INPUT mode case.
    auto withByte = [&image] (std::size_t index, std::uint8_t value) {
        auto changed = image;
        changed.bytes[index] = value;
        return changed;
    };
    // Copies with one preset set through Param::preset, used to put an unusable preset into a
    // payload.
    auto withPreset = [&image] (int index, std::int32_t value) {
        auto changed = image;
        SettingsImage::set (changed, Param::preset (index), value);
        return changed;
    };
    // Position of the first 'c' digit; upper-casing it keeps the hex value but changes the hashed
    // text.
    const auto firstC = payload5.indexOfChar ('c');
    const auto start16 = imageWithPresets ({ presetD }, 0);
    auto start1 = start16;
    start1.bytes[11] = 1; // tap LED "Normal" on the older model

    // The checksum comes before the header, so a type 1 header under a type 16 digest reports
    // badChecksum. The header comes before the length, so a layout 6 header over an odd payload
    // reports wrongKind; the length before the values and the values before the delay work the
    // same way. Layout 260 would wrap to 4 as a byte but must still be refused. Delays 1000 (E8
    // 03), -1000 (18 FC), and one-byte 100 and -100 (read as 1000 and -1000) lie past the ±999
    // accepted elsewhere.
    const std::vector<FailureCase> cases {
        // 1. three lines
        { "empty text", "", 16, false, notSupported, start16 },
        { "blank lines only", "\r\n\r\n\r\n", 16, false, notSupported, start16 },
        { "two lines", header5 + "\n" + payload5 + "\n", 16, false, notSupported, start16 },
        { "four lines", good + "extra\n", 16, false, notSupported, start16 },
        { "blank line after the header", header5 + "\n\n" + payload5 + "\n" + digest + "\n", 16, false,
          notSupported, start16 },
        { "blank line before the header", "\n" + good, 16, false, notSupported, start16 },
        // 2. checksum
        { "payload digit in upper case",
          header5 + "\n" + payload5.replaceSection (firstC, 1, "C") + "\n" + digest + "\n", 16, false,
          badChecksum, start16 },
        { "digest in upper case", header5 + "\n" + payload5 + "\n" + digest.toUpperCase() + "\n", 16, false,
          badChecksum, start16 },
        { "digest without the last line feed",
          header5 + "\n" + payload5 + "\n" + sha256Hex (header5 + "\n" + payload5) + "\n", 16, false,
          badChecksum, start16 },
        { "digest over CR LF line ends",
          header5 + "\r\n" + payload5 + "\r\n" + sha256Hex (header5 + "\r\n" + payload5 + "\r\n") + "\r\n", 16,
          false, badChecksum, start16 },
        { "changed payload digit",
          header5 + "\n" + payload5.dropLastCharacters (1) + "e" + "\n" + digest + "\n", 16, false, badChecksum,
          start16 },
        { "blank before the digest", header5 + "\n" + payload5 + "\n " + digest + "\n", 16, false, badChecksum,
          start16 },
        { "checksum is checked before the header",
          "PulzConfig 1 settings 1 5 saved\n" + payload5 + "\n" + digest + "\n", 16, false, badChecksum, start16 },
        // 4. header
        { "preset list where settings are expected", presets, 16, false, wrongKind, start16 },
        { "settings where a preset list is expected", good, 16, true, wrongKind, start16 },
        { "backup of the older model", signedBackup ("PulzConfig 1 settings 1 5 saved", payload5), 16, false,
          wrongKind, start16 },
        { "backup of the current model on the older one", good, 1, false, wrongKind, start1 },
        { "layout 260, which wraps to 4 as a byte", signedBackup ("PulzConfig 1 settings 16 260 saved", payload4),
          16, false, wrongKind, start16 },
        { "layout 6", signedBackup ("PulzConfig 1 settings 16 6 saved", hexOf (settingsPayload (image, 6))), 16,
          false, wrongKind, start16 },
        { "layout 3", signedBackup ("PulzConfig 1 settings 16 3 saved", hexOf (settingsPayload (image, 3))), 16,
          false, wrongKind, start16 },
        { "layout with a leading zero", signedBackup ("PulzConfig 1 settings 16 05 saved", payload5), 16, false,
          wrongKind, start16 },
        { "two blanks before the layout", signedBackup ("PulzConfig 1 settings 16  5 saved", payload5), 16,
          false, wrongKind, start16 },
        { "blank after the header", signedBackup (header5 + " ", payload5), 16, false, wrongKind, start16 },
        { "capital Saved", signedBackup ("PulzConfig 1 settings 16 5 Saved", payload5), 16, false, wrongKind,
          start16 },
        { "neither saved nor draft", signedBackup ("PulzConfig 1 settings 16 5", payload5), 16, false, wrongKind,
          start16 },
        { "version 3", signedBackup ("PulzConfig 3 settings 16 5 saved", payload5), 16, false, wrongKind,
          start16 },
        { "preset list with a version 2 header",
          signedBackup ("PulzConfig 2 presets 16 4 saved", hexOf (presetPayload (image))), 16, true, wrongKind,
          start16 },
        { "header is checked before the length",
          signedBackup ("PulzConfig 1 settings 16 6 saved", payload4 + "0"), 16, false, wrongKind, start16 },
        // 5. length and digits
        { "layout 4 with delay bytes", signedBackup (header4, hexOf (settingsPayload (image, 4, { 0, 0 }))), 16,
          false, badData, start16 },
        { "layout 5 without delay bytes", signedBackup (header5, hexOf (settingsPayload (image, 5))), 16, false,
          badData, start16 },
        { "layout 5 with three delay bytes", signedBackup (header5, payload5 + "00"), 16, false, badData, start16 },
        { "one byte short", signedBackup (header4, payload4.dropLastCharacters (2)), 16, false, badData, start16 },
        { "odd digit count", signedBackup (header4, payload4 + "0"), 16, false, badData, start16 },
        { "not a hex digit", signedBackup (header4, payload4.replaceSection (10, 1, "g")), 16, false, badData,
          start16 },
        { "blank inside the payload", signedBackup (header4, payload4.replaceSection (10, 1, " ")), 16, false,
          badData, start16 },
        { "version 2 without sounds",
          signedBackup ("PulzConfig 2 settings 16 4 saved", hexOf (settingsPayload (image, 4))), 16, false,
          badData, start16 },
        { "version 1 with sounds",
          signedBackup (header4, hexOf (settingsPayload (image, 4) + soundBytes (testSounds()))), 16, false,
          badData, start16 },
        { "sounds one sample short",
          signedBackup ("PulzConfig 2 settings 16 4 saved",
                        hexOf (settingsPayload (image, 4) + soundBytes (testSounds())).dropLastCharacters (4)),
          16, false, badData, start16 },
        { "preset list one byte too long", signedBackup ("PulzConfig 1 presets 16 4 saved",
                                                     hexOf (presetPayload (image)) + "ff"),
          16, true, badData, start16 },
        { "length is checked before the values",
          signedBackup (header4, hexOf (settingsPayload (withByte (5, 3), 4)).dropLastCharacters (2)), 16, false,
          badData, start16 },
        // 7. values
        { "layout 5 header, byte 25 says 4", signedBackup (header5, hexOf (settingsPayload (image, 4, { 0, 0 }))),
          16, false, cannotUse, start16 },
        { "layout 4 header, byte 25 says 5", signedBackup (header4, hexOf (settingsPayload (image, 5))), 16,
          false, cannotUse, start16 },
        { "INPUT mode 3", signedBackup (header4, hexOf (settingsPayload (withByte (5, 3), 4))), 16, false,
          cannotUse, start16 },
        { "tap LED 3 on the older model",
          signedBackup ("PulzConfig 1 settings 1 4 saved", hexOf (settingsPayload (withByte (11, 3), 4))), 1,
          false, cannotUse, start1 },
        { "unusable preset", signedBackup (header4, hexOf (settingsPayload (withPreset (1, presetSlow), 4))), 16,
          false, cannotUse, start16 },
        { "unusable preset in a preset list",
          signedBackup ("PulzConfig 1 presets 16 4 saved", hexOf (presetPayload (withPreset (2, 0x420078)))), 16,
          true, cannotUse, start16 },
        { "values are checked before the delay",
          signedBackup (header5, hexOf (settingsPayload (withByte (5, 3), 5, { 0xE8, 0x03 }))), 16, false,
          cannotUse, start16 },
        // 8. delay
        { "delay 1000", signedBackup (header5, hexOf (settingsPayload (image, 5, { 0xE8, 0x03 }))), 16, false,
          badDelay, start16 },
        { "delay -1000", signedBackup (header5, hexOf (settingsPayload (image, 5, { 0x18, 0xFC }))), 16, false,
          badDelay, start16 },
        { "delay 32767", signedBackup (header5, hexOf (settingsPayload (image, 5, { 0xFF, 0x7F }))), 16, false,
          badDelay, start16 },
        { "one-byte delay 100 ms", signedBackup (header5, hexOf (settingsPayload (image, 5, { 0x64 }))), 16,
          false, badDelay, start16 },
        { "one-byte delay -100 ms", signedBackup (header5, hexOf (settingsPayload (image, 5, { 0x9C }))), 16,
          false, badDelay, start16 },
    };
    // Whatever the failure, the image equals its start, the delay keeps the marker, and the sound
    // slots keep the marker samples and status.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = parse (c.text, c.type, c.presetsOnly, c.start);
        EXPECT_EQ (run.message, c.message);
        EXPECT_EQ (run.image, c.start);
        EXPECT_EQ (run.delay, markerDelay);
        expectSoundsUntouched (run.sounds);
    }
}

// ---- reading: accepted variants -------------------------------------------------------------------------

TEST (ParseSettingsBackup, AcceptsLfCrLfAndCrLineEnds)
{
    const auto lf = composeSettingsBackup (DeviceType::pulz2, fixedPulz2Image(), false, false, nullptr,
                                           { -25, true });
    struct Case
    {
        const char* name;
        juce::String text;
    };
    // The digest is still taken over the LF form, and a digest over CR LF text fails above, so the
    // parser must treat all three line ends alike before hashing. Trailing blank lines and
    // whitespace after the digest are also accepted.
    const std::vector<Case> cases {
        { "LF", lf },
        { "CR LF", lf.replace ("\n", "\r\n") },
        { "CR", lf.replace ("\n", "\r") },
        { "CR LF and blank lines at the end", lf.replace ("\n", "\r\n") + "\r\n\r\n" },
        { "LF and trailing blanks", lf + "  \t\n \n" },
        { "no line end after the digest", lf.trimEnd() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The start image has no presets, so the result can only come from the backup.
        const auto run = parse (c.text, DeviceType::pulz2, false, imageWithPresets ({}));
        EXPECT_EQ (run.message, juce::String());
        EXPECT_EQ (run.image, fixedPulz2Image());
        EXPECT_EQ (run.delay, (DelayRequest { -25, true }));
    }
}

TEST (ParseSettingsBackup, ReadsTheOlderOneByteDelayInWholeMilliseconds)
{
    struct Case
    {
        const char* name;
        std::uint8_t delayByte;
        bool withSounds;
        std::int32_t delay;
    };
    // The one-byte delay is a signed byte multiplied by 10: 0xFB is -5 and gives -50, and 0x63 is
    // 99 and gives 990.
    const std::vector<Case> cases {
        { "-5 ms", 0xFB, false, -50 },  { "+5 ms", 0x05, false, 50 },    { "0 ms", 0x00, false, 0 },
        { "99 ms", 0x63, false, 990 },  { "-99 ms", 0x9D, false, -990 }, { "-5 ms with sounds", 0xFB, true, -50 },
    };
    const auto image = fixedPulz2Image();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto payload = settingsPayload (image, 5, { c.delayByte });
        if (c.withSounds)
            payload = payload + soundBytes (testSounds());
        // 177 bytes are the 176-byte image plus the single delay byte; the length is what sets
        // this form apart from the two-byte one.
        ASSERT_EQ ((int) payload.size(), 177 + (c.withSounds ? soundByteCount : 0));

        // Sounds need the version 2 header; version 1 with sounds is refused in the failure table.
        const auto header = juce::String (c.withSounds ? "PulzConfig 2" : "PulzConfig 1") + " settings 16 5 saved";
        const auto run = parse (signedBackup (header, hexOf (payload)), DeviceType::pulz2, false,
                                imageWithPresets ({}));
        ASSERT_EQ (run.message, juce::String());
        EXPECT_EQ (run.image, image);
        EXPECT_EQ (run.delay, (DelayRequest { c.delay, true }));
        if (c.withSounds)
            expectTestSounds (run.sounds);
        else
            expectNoSounds (run.sounds);
    }
}

TEST (ParseSettingsBackup, AcceptedEdgeCases)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool presetsOnly;
        SettingsImage start;
        SettingsImage expected;
    };
    const auto image = fixedPulz2Image();
    const auto header4 = juce::String ("PulzConfig 1 settings 16 4 saved");

    // INPUT mode 3 passes because the start already holds it. With a start that does not, the
    // failure table refuses the same byte.
    auto inputThree = image;
    inputThree.bytes[5] = 3;
    auto startInputThree = imageWithPresets ({ presetD });
    startInputThree.bytes[5] = 3;

    // A gap in the presets is closed on reading: A, empty, B with current index 2 becomes A, B
    // with current index 1.
    auto gapped = imageWithPresets ({ presetA, emptyPreset, presetB }, 2);
    gapped.bytes[25] = 4;
    auto closed = imageWithPresets ({ presetA, presetB }, 1);
    closed.bytes[25] = 4;

    // Byte 13 of the start moves from 2 to 1 as the preset list closes its gap. The other head
    // bytes stay the start's, and bytes 26 onward come from the closed list.
    auto presetStart = image;
    presetStart.bytes[13] = 2;
    auto presetResult = image;
    std::copy (closed.bytes.begin() + 26, closed.bytes.end(), presetResult.bytes.begin() + 26);
    presetResult.bytes[13] = 1;

    auto layout4 = image;
    layout4.bytes[25] = 4;

    // Upper-case payload digits are accepted when the digest was taken over them, and a draft
    // header reads like a saved one.
    const std::vector<Case> cases {
        { "a value the device already holds is not checked",
          signedBackup (header4, hexOf (settingsPayload (inputThree, 4))), false, startInputThree,
          [&] {
              auto e = inputThree;
              e.bytes[25] = 4;
              return e;
          }() },
        { "upper-case payload digits with their own digest",
          signedBackup (header4, hexOf (settingsPayload (image, 4)).toUpperCase()), false, imageWithPresets ({}),
          layout4 },
        { "draft header", signedBackup ("PulzConfig 1 settings 16 4 draft", hexOf (settingsPayload (image, 4))),
          false, imageWithPresets ({}), layout4 },
        { "settings with a gap in the presets",
          signedBackup (header4, hexOf (settingsPayload (gapped, 4))), false, imageWithPresets ({}), closed },
        { "preset list with a gap keeps the current preset on its preset",
          signedBackup ("PulzConfig 1 presets 16 4 saved", hexOf (presetPayload (gapped))), true, presetStart,
          presetResult },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = parse (c.text, DeviceType::pulz2, c.presetsOnly, c.start);
        EXPECT_EQ (run.message, juce::String());
        EXPECT_EQ (run.image, c.expected);
    }
}

TEST (ParseSettingsBackup, RecordsMayBeLeftOut)
{
    const auto sounds = testSounds();
    const auto text = composeSettingsBackup (DeviceType::pulz2, fixedPulz2Image(), false, false, &sounds,
                                             { -25, true });
    auto image = imageWithPresets ({});
    // Null record pointers are allowed, and the image is still filled in.
    EXPECT_EQ (parseSettingsBackup (text, DeviceType::pulz2, false, image, nullptr, nullptr), juce::String());
    EXPECT_EQ (image, fixedPulz2Image());
}

// ---- checked-in files -----------------------------------------------------------------------------------

juce::String loadDataFile (const char* name)
{
    // Files come from the test data folder the build defines; a missing file is reported and
    // yields an empty text.
    const auto file = juce::File (KESTRIN_TEST_DATA_DIR).getChildFile (name);
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    return file.loadFileAsString();
}

TEST (SettingsBackupFiles, CheckedInFilesKeepLoading)
{
    struct Case
    {
        const char* file;
        std::uint16_t type;
        bool presetsOnly;
        SettingsImage start;
        SettingsImage expected;
        DelayRequest delay;
        bool sounds;
    };
    // The preset-list file leaves the head bytes of start16 in place and brings bytes 26 onward
    // from the fixed image.
    const auto start16 = imageWithPresets ({ presetD }, 0);
    auto presetsExpected = start16;
    const auto pulz2 = fixedPulz2Image();
    std::copy (pulz2.bytes.begin() + 26, pulz2.bytes.end(), presetsExpected.bytes.begin() + 26);

    // The older model's file is parsed from a start with no presets and bytes 21 and 22 zeroed;
    // its expected image has preset A current with the same two bytes zeroed.
    auto start1 = imageWithPresets ({}, 255);
    start1.bytes[21] = start1.bytes[22] = 0;
    auto quartavel = imageWithPresets ({ presetA }, 0);
    quartavel.bytes[21] = quartavel.bytes[22] = 0;

    // The legacy 177-byte file reads its one-byte delay as -50; the older model's file carries
    // sounds but no delay.
    const std::vector<Case> cases {
        { "settings-pulz2-layout5.pulz", 16, false, start16, pulz2, { -25, true }, false },
        { "presets-pulz2.pulzpresets", 16, true, start16, presetsExpected, markerDelay, false },
        { "settings-pulz2-legacy177.pulz", 16, false, start16, pulz2, { -50, true }, false },
        { "settings-quartavel-layout4-sounds.pulz", 1, false, start1, quartavel, { 0, false }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto text = loadDataFile (c.file);
        // The checked-in files use CR LF, so loading them also covers that line end.
        EXPECT_TRUE (text.contains ("\r\n"));
        const auto run = parse (text, c.type, c.presetsOnly, c.start);
        ASSERT_EQ (run.message, juce::String());
        EXPECT_EQ (run.image, c.expected);
        EXPECT_EQ (run.delay.present, c.delay.present);
        if (c.delay.present)
        {
            EXPECT_EQ (run.delay.value, c.delay.value);
        }
        if (c.sounds)
            expectTestSounds (run.sounds);
        else
            expectNoSounds (run.sounds);
    }
}

// What the tool writes today must be exactly what was checked in (the files use CR LF line ends).
TEST (SettingsBackupFiles, ComposerStillWritesTheCheckedInBytes)
{
    // Bytes 21 and 22 are zeroed as in the loading test, so the same image composes the older
    // model's file.
    auto quartavel = imageWithPresets ({ presetA }, 0);
    quartavel.bytes[21] = quartavel.bytes[22] = 0;
    const auto sounds = testSounds();

    struct Case
    {
        const char* file;
        juce::String composed;
    };
    // The legacy 177-byte file is not listed, because the composer always writes two delay bytes.
    const std::vector<Case> cases {
        { "settings-pulz2-layout5.pulz",
          composeSettingsBackup (16, fixedPulz2Image(), false, false, nullptr, { -25, true }) },
        { "presets-pulz2.pulzpresets", composeSettingsBackup (16, fixedPulz2Image(), true, false, nullptr, {}) },
        { "settings-quartavel-layout4-sounds.pulz", composeSettingsBackup (1, quartavel, false, true, &sounds, {}) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        // Compared after turning each LF into CR LF, against the whole loaded text.
        EXPECT_TRUE (c.composed.replace ("\n", "\r\n") == loadDataFile (c.file));
    }
}

} // namespace
} // namespace PulzConfig
