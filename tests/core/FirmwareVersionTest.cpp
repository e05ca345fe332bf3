/*
 * Checks the 16-bit firmware code and its text form. As the cases show, the low 7 bits hold the
 * minor number, the next 7 the major, and the top two bits the suffix: none, beta, alpha, or a
 * fourth value that formats like a release but FirmwareVersion refuses; 0xFFFF means invalid
 * firmware. formatFirmwareCode and the lenient parseFirmwareText convert between code and text.
 * FirmwareVersion keeps code, text and flags in step and leaves them all unchanged on refused
 * input. isNewerFirmware orders versions, and firmwareUpdateHint picks the status line from a
 * device code and the latest known release.
 */
#include "TestSupport.h"

#include "core/FirmwareVersion.h"

#include <gtest/gtest.h>

#include <iterator>

namespace PulzConfig
{
namespace
{

// Parses a text that must be accepted. On refusal the failure names the text, and the version
// returned is still the default, invalid one.
FirmwareVersion versionFromText (const char* text)
{
    FirmwareVersion version;
    EXPECT_TRUE (version.setFromText (text)) << text;
    return version;
}

// Checks all four public fields together, so a half-updated version shows up.
void expectVersion (const FirmwareVersion& version, std::uint16_t code, const juce::String& text, bool beta,
                    bool alpha)
{
    EXPECT_EQ (version.code, code);
    EXPECT_EQ (version.text, text);
    EXPECT_EQ (version.isBeta, beta);
    EXPECT_EQ (version.isAlpha, alpha);
}

// ---- codes and texts ------------------------------------------------------------------------------------

TEST (FirmwareCode, FormatsMajorMinorAndSuffix)
{
    struct Case
    {
        std::uint16_t code;
        const char* text;
    };
    // Worked examples: 0x030A has 0x0A = 10 in its low 7 bits, giving "6.10". 0x0380 shifted right
    // by 7 gives major 7 with minor 0, "7.0". 0xC305 carries suffix 3 and formats with no suffix
    // at all.
    const std::vector<Case> cases {
        { 0x0305, "6.5" },      { 0x4305, "6.5-beta" }, { 0x8305, "6.5-alpha" },    { 0xC305, "6.5" },
        { 0x0306, "6.6" },      { 0x030A, "6.10" },     { 0x0000, "0.0" },          { 0x3FFF, "127.127" },
        { 0x0380, "7.0" },      { 0x007F, "0.127" },    { 0xFFFF, "Invalid firmware" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatFirmwareCode (c.code), juce::String (c.text)) << "code " << c.code;
}

TEST (FirmwareCode, ParsesTexts)
{
    struct Case
    {
        const char* text;
        std::uint16_t code;
    };
    // parseFirmwareText accepts more than setFromText does. It reads leading digits, tolerates a
    // leading space or plus sign, and returns 0xFFFF for a missing minor part, a number above 127
    // or a minus sign.
    const std::vector<Case> cases {
        { "6.5", 0x0305 },
        { "6.5-beta", 0x4305 },
        { "6.5-alpha", 0x8305 },
        { "127.127", 0x3FFF },
        { "0.0", 0x0000 },
        { "6.10", 0x030A },
        { "6.05", 0x0305 },         // reads as 6.5; setFromText refuses it because it formats differently
        { "6.5.1", 0x0305 },        // reading stops at the first non-digit
        { "6.5-rc1", 0x0305 },      // a suffix that is neither beta nor alpha is a release
        { "6.5 beta", 0x0305 },     // without "-" no suffix is looked for
        { "6.5-BETA", 0x0305 },     // case-sensitive
        { "6.5-alpha-beta", 0x4305 }, // beta is looked for first
        { " 6.5", 0x0305 },
        { "+6.5", 0x0305 },
        { "6", 0xFFFF },
        { "", 0xFFFF },
        { "Invalid firmware", 0xFFFF },
        { "128.0", 0xFFFF },
        { "6.128", 0xFFFF },
        { "-1.5", 0xFFFF },
        { "6.-beta", 0x4300 },      // an empty minor number reads as 0
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseFirmwareText (c.text), c.code) << "text \"" << c.text << "\"";
}

TEST (FirmwareCode, EveryCodeWithAValidSuffixRoundTrips)
{
    // Codes from 0xC000 up carry suffix 3 and are left out: 0xC305 formats as "6.5", which parses
    // back to 0x0305, so such codes cannot round-trip. 0x0000 to 0xBFFF covers every major and
    // minor with release, beta and alpha.
    for (int code = 0; code < 0xC000; ++code)
    {
        const auto text = formatFirmwareCode ((std::uint16_t) code);
        ASSERT_EQ (parseFirmwareText (text), code) << text;

        // A FirmwareVersion built from the code, or from its text, must agree with the free
        // functions.
        FirmwareVersion version;
        ASSERT_TRUE (version.setFromCode ((std::uint16_t) code)) << code;
        ASSERT_EQ (version.text, text);

        FirmwareVersion fromText;
        ASSERT_TRUE (fromText.setFromText (text)) << text;
        ASSERT_EQ (fromText.code, code);
    }
}

// ---- FirmwareVersion ------------------------------------------------------------------------------------

TEST (FirmwareVersion, StartsInvalid)
{
    // A default version is invalid, and the constructor turns a suffix-3 code into the invalid
    // version too.
    expectVersion (FirmwareVersion(), 0xFFFF, "Invalid firmware", false, false);
    expectVersion (FirmwareVersion (0x4305), 0x4305, "6.5-beta", true, false);
    expectVersion (FirmwareVersion (0xC305), 0xFFFF, "Invalid firmware", false, false);
    // The two minimum constants must agree; "6.5-alpha" parses to 0x8305.
    EXPECT_EQ (juce::String (minimumFirmwareText), "6.5-alpha");
    EXPECT_EQ (parseFirmwareText (minimumFirmwareText), minimumFirmwareCode);
}

TEST (FirmwareVersion, SetFromCode)
{
    struct Case
    {
        std::uint16_t code;
        bool accepted;
        const char* text;
        bool beta;
        bool alpha;
    };
    // setFromCode accepts 0xFFFF, which resets the version to invalid. It refuses every other code
    // with both top bits set, 0xFFFE and 0xC000 included.
    const std::vector<Case> cases {
        { 0x0305, true, "6.5", false, false },
        { 0x4305, true, "6.5-beta", true, false },
        { 0x8305, true, "6.5-alpha", false, true },
        { 0xFFFF, true, "Invalid firmware", false, false },
        { 0xC305, false, nullptr, false, false },
        { 0xC000, false, nullptr, false, false },
        { 0xFFFE, false, nullptr, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "code 0x" << std::hex << c.code);
        // The starting states cover invalid, beta and alpha, so a refused code is seen to leave
        // each flag as it was.
        for (const std::uint16_t start : { std::uint16_t (0xFFFF), std::uint16_t (0x4306), std::uint16_t (0x8001) })
        {
            FirmwareVersion version (start);
            const auto before = version;
            EXPECT_EQ (version.setFromCode (c.code), c.accepted);
            if (c.accepted)
                expectVersion (version, c.code, c.text, c.beta, c.alpha);
            else
                expectVersion (version, before.code, before.text, before.isBeta, before.isAlpha);
        }
    }
}

TEST (FirmwareVersion, SetFromText)
{
    struct Case
    {
        const char* text;
        bool accepted;
        std::uint16_t code;
        const char* storedText;
        bool beta;
        bool alpha;
    };
    // setFromText trims white space and matches the suffix regardless of case, storing it in lower
    // case. It refuses digits not in the form formatFirmwareCode writes, anything after the
    // suffix, a space instead of "-", and "invalid firmware".
    const std::vector<Case> cases {
        { "6.5", true, 0x0305, "6.5", false, false },
        { "6.6-alpha", true, 0x8306, "6.6-alpha", false, true },
        { "  6.5-BETA  ", true, 0x4305, "6.5-beta", true, false },
        { "\t7.0-Alpha\n", true, 0x8380, "7.0-alpha", false, true },
        { "127.127", true, 0x3FFF, "127.127", false, false },
        { "6.05", false, 0, nullptr, false, false },
        { "6.5.1", false, 0, nullptr, false, false },
        { "6.5-rc1", false, 0, nullptr, false, false },
        { "6.5 beta", false, 0, nullptr, false, false },
        { "6.05-beta", false, 0, nullptr, false, false },
        { "06.5-alpha", false, 0, nullptr, false, false },
        { "6.5-beta-alpha", false, 0, nullptr, false, false },
        { "128.0", false, 0, nullptr, false, false },
        { "-1.5", false, 0, nullptr, false, false },
        { "6", false, 0, nullptr, false, false },
        { "", false, 0, nullptr, false, false },
        { "invalid firmware", false, 0, nullptr, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "text \"" << c.text << "\"");
        // A refused text changes nothing at all, the beta and alpha flags included.
        for (const std::uint16_t start : { std::uint16_t (0x0305), std::uint16_t (0x4305), std::uint16_t (0x8305) })
        {
            FirmwareVersion version (start);
            const auto before = version;
            EXPECT_EQ (version.setFromText (c.text), c.accepted);
            if (c.accepted)
                expectVersion (version, c.code, c.storedText, c.beta, c.alpha);
            else
                expectVersion (version, before.code, before.text, before.isBeta, before.isAlpha);
        }
    }
}

// An accepted text sets both flags afresh, so moving from beta to alpha or to a release leaves no
// stale flag behind.
TEST (FirmwareVersion, AcceptedTextClearsTheOtherFlag)
{
    auto version = versionFromText ("6.5-beta");
    ASSERT_TRUE (version.setFromText ("6.5-alpha"));
    expectVersion (version, 0x8305, "6.5-alpha", false, true);
    ASSERT_TRUE (version.setFromText ("6.6"));
    expectVersion (version, 0x0306, "6.6", false, false);
}

// ---- order ----------------------------------------------------------------------------------------------

TEST (FirmwareOrder, FollowsMajorMinorThenReleaseBetaAlpha)
{
    // Oldest first.
    const char* const ordered[] = { "0.0",       "5.127",    "6.4-alpha", "6.4",       "6.5-alpha",
                                    "6.5-beta",  "6.5",      "6.6-alpha", "6.6-beta",  "6.6",
                                    "6.9",       "6.10-alpha", "6.10",    "7.0-alpha", "7.0",
                                    "127.127" };
    // Every ordered pair is compared, which covers both directions and equal versions, which are
    // never newer than each other. "6.9" before "6.10" shows that numbers compare by value, not as
    // text.
    const int count = (int) std::size (ordered);
    for (int i = 0; i < count; ++i)
    {
        const auto a = versionFromText (ordered[i]);
        for (int j = 0; j < count; ++j)
        {
            const auto b = versionFromText (ordered[j]);
            EXPECT_EQ (isNewerFirmware (a, b), i > j) << ordered[i] << " against " << ordered[j];
        }
    }
}

TEST (FirmwareOrder, MinimumIs65Alpha)
{
    struct Case
    {
        std::uint16_t code;
        bool atLeast;
    };
    // The minimum is 6.5-alpha, so every suffix of 6.5 passes, any 6.4 fails whatever its suffix,
    // and invalid firmware fails.
    const std::vector<Case> cases {
        { 0x8305, true },  // 6.5-alpha
        { 0x4305, true },  // 6.5-beta
        { 0x0305, true },  // 6.5
        { 0x8306, true },  // 6.6-alpha
        { 0x0380, true },  // 7.0
        { 0x0304, false }, // 6.4
        { 0x4304, false }, // 6.4-beta
        { 0x02FF, false }, // 5.127
        { 0x0000, false }, // 0.0
        { 0xFFFF, false }, // invalid firmware
    };
    for (const auto& c : cases)
        EXPECT_EQ (isAtLeastMinimumFirmware (FirmwareVersion (c.code)), c.atLeast) << "code " << c.code;
}

// ---- the firmware line ----------------------------------------------------------------------------------

TEST (FirmwareUpdateHint, NamesTheNewerReleaseOrTheMinimum)
{
    // Shown whenever the device is below the minimum, whatever release is known.
    const juce::String tooOld ("This tool works with Firmware 6.5 and newer. Use Upgrade firmware to update it here.");
    struct Case
    {
        const char* name;
        std::uint16_t device;
        FirmwareVersion latest;
        juce::String hint;
    };
    // A hint names the latest release only when the device meets the minimum and the latest is
    // strictly newer. 0x8305 is 6.5-alpha, older than 6.5-beta, so the beta is offered, while a
    // beta older than the device's release is not. A default FirmwareVersion as latest means that
    // no release is known.
    const std::vector<Case> cases {
        { "beta older than the device's release", 0x0305, FirmwareVersion (0x4305), {} },
        { "newer release", 0x0305, FirmwareVersion (0x0306), "Firmware 6.6 is available. Use Upgrade firmware." },
        { "same release", 0x0306, FirmwareVersion (0x0306), {} },
        { "older release", 0x0306, FirmwareVersion (0x0305), {} },
        { "no known release", 0x0305, FirmwareVersion(), {} },
        { "alpha device, beta release", 0x8305, FirmwareVersion (0x4305),
          "Firmware 6.5-beta is available. Use Upgrade firmware." },
        { "too old, newer release known", 0x0304, FirmwareVersion (0x0306), tooOld },
        { "too old, no release known", 0x0304, FirmwareVersion(), tooOld },
        { "invalid device code", 0xFFFF, FirmwareVersion (0x0306), tooOld },
        { "suffix 3 counts as invalid", 0xC305, FirmwareVersion (0x0306), tooOld },
    };
    for (const auto& c : cases)
        EXPECT_EQ (firmwareUpdateHint (c.device, c.latest), c.hint) << c.name;
}

} // namespace
} // namespace PulzConfig
