#pragma once

#include "TestSupport.h"

#include "backup/SettingsBackup.h"
#include "core/DelayRequest.h"
#include "core/SoundSlot.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <vector>

namespace PulzConfig::TestSupport
{

inline juce::String sha256Hex (const juce::String& text) { return juce::SHA256 (text.toUTF8()).toHexString(); }

// A backup text with the given header and payload lines and the digest the tool would write.
inline juce::String signedBackup (const juce::String& line1, const juce::String& line2)
{
    const auto text = line1 + "\n" + line2 + "\n";
    return text + sha256Hex (text) + "\n";
}

inline juce::String hexOf (const std::vector<std::uint8_t>& bytes)
{
    return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0);
}

// The payload bytes of a settings backup: the image with byte 25 := layout, then the extra bytes.
inline std::vector<std::uint8_t> settingsPayload (SettingsImage image, std::uint8_t layout,
                                                  const std::vector<std::uint8_t>& extra = {})
{
    image.bytes[SettingsImage::layoutByte] = layout;
    std::vector<std::uint8_t> bytes (image.bytes.begin(), image.bytes.end());
    bytes.insert (bytes.end(), extra.begin(), extra.end());
    return bytes;
}

inline std::vector<std::uint8_t> presetPayload (const SettingsImage& image)
{
    return { image.bytes.begin() + SettingsImage::presetBlockStart, image.bytes.end() };
}

inline std::vector<std::uint8_t> soundBytes (const SoundSlots& slots)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& slot : slots)
        for (const auto sample : slot.samples)
        {
            bytes.push_back ((std::uint8_t) (sample & 0xFF));
            bytes.push_back ((std::uint8_t) (((std::uint16_t) sample) >> 8));
        }
    return bytes;
}

inline std::vector<std::uint8_t> operator+ (std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// U.1 erased, U.2 silent, U.3 a ramp, U.4 a click at full scale; the statuses are left as not read.
inline SoundSlots testSounds()
{
    SoundSlots slots;
    slots[0].samples.fill (-1);
    slots[1].samples.fill (0);
    for (int i = 0; i < SoundSlot::sampleCount; ++i)
        slots[2].samples[(std::size_t) i] = (std::int16_t) ((i * 37) % 2001 - 1000);
    slots[3].samples.fill (0);
    slots[3].samples[0] = 32767;
    slots[3].samples[1] = -32768;
    return slots;
}

inline void expectSamplesEqual (const SoundSlots& actual, const SoundSlots& expected)
{
    for (std::size_t s = 0; s < actual.size(); ++s)
        EXPECT_TRUE (actual[s].samples == expected[s].samples) << "slot U." << s + 1;
}

// The settings image of the checked-in type 16 files: every setting away from its factory value,
// presets 120.00 4/4, 120.50 6/8 and 150.00 12/16 with the second one current, layout 5.
inline SettingsImage fixedPulz2Image()
{
    static constexpr std::uint8_t head[] = { 0x05, 0x47, 0x13, 0x04, 0x45, 0x04, 0x02, 0x01, 0x0C,
                                             0x6D, 0x83, 0x02, 0x05, 0x01, 0x78, 0x64, 0x01, 0x03,
                                             0x01, 0x02, 0x03, 0x01, 0x00, 0x02, 0x04, 0x05 };
    auto image = imageWithPresets ({ presetA, presetB, presetC }, 1);
    for (std::size_t i = 0; i < sizeof (head); ++i)
        image.bytes[i] = head[i];
    return image;
}

} // namespace PulzConfig::TestSupport
