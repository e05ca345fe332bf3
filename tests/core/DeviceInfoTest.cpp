/*
 * Table-driven unit tests fix how the core device record and its helpers judge their inputs. They
 * cover model names and file words per device type, the defaults of an empty DeviceInfo, and the
 * firmware and layout gate behind hasSupportedFirmware and isEditable. They also cover sound-slot
 * classification and diffing, and the range check on the MIDI Out 2 delay. Each test walks a list
 * of cases through one or two functions and compares each result with the expected value. The
 * DeviceGate fixture returns a fresh known-good record that each gate case copies and changes in
 * one field, so no case sees another's edits.
 */
#include "TestSupport.h"

#include "core/DelayRequest.h"
#include "core/DeviceInfo.h"
#include "core/DeviceType.h"
#include "core/SoundSlot.h"

#include <gtest/gtest.h>

#include <functional>

namespace PulzConfig
{
namespace
{

// ---- device types ---------------------------------------------------------------------------------------

TEST (DeviceType, NamesAndFileWords)
{
    // Only types 1 and 16 are known here; the neighbours 0, 2 and 17 and the top value 0xFFFF
    // check that any other type falls back to the name "Invalid" and an empty file word.
    struct Case
    {
        std::uint16_t type;
        const char* name;
        const char* fileWord;
    };
    const std::vector<Case> cases {
        { 1, "Quartavel", "quartavel" }, { 16, "Pulz II", "pulz2" }, { 0, "Invalid", "" },
        { 2, "Invalid", "" },            { 17, "Invalid", "" },      { 0xFFFF, "Invalid", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (deviceModelName (c.type), juce::String (c.name)) << "type " << c.type;
        EXPECT_EQ (deviceFileWord (c.type), juce::String (c.fileWord)) << "type " << c.type;
    }
}

// ---- DeviceInfo -----------------------------------------------------------------------------------------

TEST (DeviceInfo, NewRecordHasNoDevice)
{
    const DeviceInfo info;
    EXPECT_EQ (info.image, SettingsImage());
    EXPECT_EQ (info.deviceType, 0);
    // An empty record reports firmware code 0xFFFF, the same code the gate cases list as unknown
    // firmware, so a fresh record is neither supported nor editable.
    EXPECT_EQ (info.firmwareCode, 0xFFFF);
    EXPECT_EQ (info.generation, 0u);
    EXPECT_TRUE (info.portPath.isEmpty());
    EXPECT_TRUE (info.serialNumber.isEmpty());
    EXPECT_FALSE (info.multipleDevices || info.notInNormalMode || info.inBootloader || info.legacyMidi
                  || info.delaySupported || info.readError);
    EXPECT_EQ (info.out2Delay, 0);
    EXPECT_FALSE (info.hasSupportedFirmware());
    EXPECT_FALSE (info.isEditable());
}

// A type 16 device on firmware 6.5 with layout 5: supported and editable. Each case changes one thing.
class DeviceGate : public testing::Test
{
protected:
    // The layout byte is set after factoryDefaults, so the baseline does not depend on whatever
    // layout the defaults carry.
    static DeviceInfo goodDevice()
    {
        DeviceInfo info;
        info.image = factoryDefaults (DeviceType::pulz2);
        info.image.bytes[SettingsImage::layoutByte] = 5;
        info.deviceType = DeviceType::pulz2;
        info.firmwareCode = 0x0305;
        info.generation = 3;
        info.delaySupported = true;
        return info;
    }
};

TEST_F (DeviceGate, SupportedFirmwareAndEditable)
{
    // Supported and editable are checked separately because they split. A read error, or a layout
    // other than 4 or 5, still leaves the firmware supported but blocks editing. A bad device
    // type, several devices, abnormal mode or rejected firmware blocks both. delaySupported
    // affects neither.
    struct Case
    {
        const char* name;
        std::function<void (DeviceInfo&)> change;
        bool supported;
        bool editable;
    };
    // Each helper returns a closure that captures its argument by value, so the closure stays
    // valid after the helper returns.
    const auto layout = [] (std::uint8_t value) { return [value] (DeviceInfo& d) { d.image.bytes[25] = value; }; };
    const auto firmware = [] (std::uint16_t code) { return [code] (DeviceInfo& d) { d.firmwareCode = code; }; };

    const std::vector<Case> cases {
        { "as is", [] (DeviceInfo&) {}, true, true },
        { "read error", [] (DeviceInfo& d) { d.readError = true; }, true, false },
        { "multiple devices", [] (DeviceInfo& d) { d.multipleDevices = true; }, false, false },
        { "not in normal mode", [] (DeviceInfo& d) { d.notInNormalMode = true; }, false, false },
        { "older model", [] (DeviceInfo& d) { d.deviceType = DeviceType::quartavel; }, true, true },
        { "type 2", [] (DeviceInfo& d) { d.deviceType = 2; }, false, false },
        { "no type", [] (DeviceInfo& d) { d.deviceType = 0; }, false, false },
        { "firmware 6.5-alpha", firmware (0x8305), true, true },
        { "firmware 6.5-beta", firmware (0x4305), true, true },
        { "firmware 7.0", firmware (0x0380), true, true },
        { "firmware 6.4", firmware (0x0304), false, false },
        { "firmware unknown", firmware (0xFFFF), false, false },
        { "firmware with suffix 3", firmware (0xC305), false, false },
        { "layout 4", layout (4), true, true },
        { "layout 6", layout (6), true, false },
        { "layout 254", layout (254), true, false },
        { "layout 3", layout (3), true, false },
        { "layout 0", layout (0), true, false },
        { "layout 255", layout (255), true, false },
        { "delay not supported", [] (DeviceInfo& d) { d.delaySupported = false; }, true, true },
    };
    for (const auto& c : cases)
    {
        // Tags any failing expectation with the case name, since every case runs through the same
        // loop body.
        SCOPED_TRACE (c.name);
        auto info = goodDevice();
        c.change (info);
        EXPECT_EQ (info.hasSupportedFirmware(), c.supported);
        EXPECT_EQ (info.isEditable(), c.editable);

        const auto copy = info; // a copy carries every field
        EXPECT_EQ (copy.hasSupportedFirmware(), c.supported);
        EXPECT_EQ (copy.isEditable(), c.editable);
    }
}

// ---- sound slots ----------------------------------------------------------------------------------------

std::array<std::int16_t, SoundSlot::sampleCount> filled (std::int16_t value)
{
    // The declaration leaves the array uninitialised until fill sets every sample; filled (-1)
    // gives the all-0xFFFF pattern that the classifier is expected to call empty.
    std::array<std::int16_t, SoundSlot::sampleCount> samples;
    samples.fill (value);
    return samples;
}

TEST (SoundSlot, ClassifiesFromTheSamples)
{
    struct Case
    {
        const char* name;
        std::array<std::int16_t, SoundSlot::sampleCount> samples;
        SoundSlotStatus status;
    };
    // These near misses differ from a uniform pattern in one sample, at the last index or the
    // first, and are expected to classify as custom: a single odd sample is enough to lose empty
    // or silent.
    auto erasedButOne = filled (-1);
    erasedButOne[4095] = 0;
    auto silentButOne = filled (0);
    silentButOne[0] = -1;
    auto click = filled (0);
    click[100] = 12000;

    const std::vector<Case> cases {
        { "all 0xFFFF", filled (-1), SoundSlotStatus::empty },
        { "all zero", filled (0), SoundSlotStatus::silent },
        { "erased but one zero sample", erasedButOne, SoundSlotStatus::custom },
        { "silent but one 0xFFFF sample", silentButOne, SoundSlotStatus::custom },
        { "a click", click, SoundSlotStatus::custom },
        { "constant non-zero", filled (5), SoundSlotStatus::custom },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SoundSlot::classify (c.samples), c.status) << c.name;
}

TEST (SoundSlot, ClearZeroesSamplesAndStatus)
{
    SoundSlot slot;
    slot.samples = filled (-1);
    slot.status = SoundSlotStatus::readFailed;
    // Clear is expected to reset both fields: samples go to all zero, which classify would call
    // silent, yet status returns to notRead rather than being reclassified.
    slot.clear();
    EXPECT_EQ (slot.samples, filled (0));
    EXPECT_EQ (slot.status, SoundSlotStatus::notRead);
}

TEST (SoundSlot, DiffComparesSamplesNotStatuses)
{
    SoundSlots base;
    // Slot s is filled with s * 100 (slot 2 holds 200 everywhere) and marked custom, giving a
    // baseline where only the per-case edits differ.
    for (int s = 0; s < soundSlotCount; ++s)
    {
        base[(std::size_t) s].samples = filled ((std::int16_t) (s * 100));
        base[(std::size_t) s].status = SoundSlotStatus::custom;
    }

    struct Case
    {
        const char* name;
        std::function<void (SoundSlots&)> change;
        int mask;
    };
    // The expected mask sets bit s when slot s differs. Changing slots 0 and 3 gives 1 + 8 = 9,
    // slot 1 alone gives 2, and all four give 15. Status-only edits give 0.
    const std::vector<Case> cases {
        { "identical", [] (SoundSlots&) {}, 0 },
        { "statuses only",
          [] (SoundSlots& s) {
              s[0].status = SoundSlotStatus::readFailed;
              s[3].status = SoundSlotStatus::notRead;
          },
          0 },
        { "U.1 and U.4",
          [] (SoundSlots& s) {
              s[0].samples[0] = 1;
              s[3].samples[2000] = -7;
          },
          9 },
        { "last sample of U.2", [] (SoundSlots& s) { s[1].samples[4095] = 99; }, 2 },
        { "U.3", [] (SoundSlots& s) { s[2].samples = filled (-1); }, 4 },
        { "all four",
          [] (SoundSlots& s) {
              for (auto& slot : s)
                  slot.samples[17] = 12345;
          },
          15 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto other = base;
        c.change (other);
        EXPECT_EQ (diffSoundSlots (base, other), c.mask);
        // Swapping the arguments must give the same mask, so the diff is expected to be symmetric.
        EXPECT_EQ (diffSoundSlots (other, base), c.mask);
    }
}

// ---- MIDI Out 2 delay -----------------------------------------------------------------------------------

TEST (Out2Delay, StoredValuesOutsideTheRangeReadAsZero)
{
    struct Case
    {
        std::int32_t stored;
        std::int32_t read;
    };
    // Stored values from -999 to 999 read back unchanged, while 1000, -1000 and the 16-bit
    // extremes read as zero.
    for (const auto c : { Case { 0, 0 }, Case { -25, -25 }, Case { -999, -999 }, Case { 999, 999 },
                          Case { 1000, 0 }, Case { -1000, 0 }, Case { 32767, 0 }, Case { -32768, 0 } })
    {
        EXPECT_EQ (clampOut2Delay (c.stored), c.read) << c.stored;
        // Validity is expected to hold exactly when clamping leaves the stored value unchanged.
        EXPECT_EQ (isValidOut2Delay (c.stored), c.read == c.stored) << c.stored;
    }
}

} // namespace
} // namespace PulzConfig
