#pragma once

#include "core/DelayRequest.h"
#include "core/SettingsImage.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <ostream>
#include <vector>

// Lets GoogleTest print juce::String values as text in failure messages.
namespace juce
{
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
} // namespace juce

namespace PulzConfig
{
inline void PrintTo (const SettingsImage& image, std::ostream* os)
{
    *os << juce::String::toHexString (image.bytes.data(), (int) image.bytes.size()).toStdString();
}

inline void PrintTo (const DelayRequest& delay, std::ostream* os)
{
    *os << "{ " << delay.value << (delay.present ? ", present }" : ", absent }");
}
} // namespace PulzConfig

namespace PulzConfig::TestSupport
{

// Preset values used across the tests: tempo word in bits 0-15, time-signature byte in bits 16-23.
static constexpr std::int32_t emptyPreset = SettingsImage::emptyPresetValue;
static constexpr std::int32_t presetA = 0x230078; // 120.00 BPM, 4/4
static constexpr std::int32_t presetB = 0x456478; // 120.50 BPM, 6/8
static constexpr std::int32_t presetC = 0x6B0096; // 150.00 BPM, 12/16
static constexpr std::int32_t presetD = 0x2000B4; // 180.00 BPM, 1/4
static constexpr std::int32_t presetSlow = 0x230014; // 20.00 BPM, 4/4: a value no device accepts

// A base image (type 16 factory values written out byte by byte) whose first presets are the given
// values, all others empty, and whose current-preset byte is current.
inline SettingsImage imageWithPresets (const std::vector<std::int32_t>& presets, int current = 0)
{
    static constexpr std::uint8_t head[] = { 0x01, 0x02, 0x04, 0x04, 0x23, 0x01, 0x01, 0x00, 0x01,
                                             0x02, 0x00, 0x01, 0x02, 0x00, 0x78, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x04 };
    SettingsImage image;
    for (std::size_t i = 0; i < sizeof (head); ++i)
        image.bytes[i] = head[i];
    for (int i = SettingsImage::presetBlockStart; i < SettingsImage::size; ++i)
        image.bytes[(std::size_t) i] = 0xFF;

    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        const auto at = (std::size_t) SettingsImage::presetBlockStart + i * SettingsImage::bytesPerPreset;
        image.bytes[at] = (std::uint8_t) (presets[i] & 0xFF);
        image.bytes[at + 1] = (std::uint8_t) ((presets[i] >> 8) & 0xFF);
        image.bytes[at + 2] = (std::uint8_t) ((presets[i] >> 16) & 0xFF);
    }
    image.bytes[SettingsImage::currentPresetByte] = (std::uint8_t) current;
    return image;
}

// The 50 preset values of an image, read straight from the bytes.
inline std::vector<std::int32_t> presetValues (const SettingsImage& image)
{
    std::vector<std::int32_t> values;
    for (int i = 0; i < Param::presetCount; ++i)
    {
        const auto at = (std::size_t) (SettingsImage::presetBlockStart + i * SettingsImage::bytesPerPreset);
        values.push_back (image.bytes[at] | image.bytes[at + 1] << 8 | image.bytes[at + 2] << 16);
    }
    return values;
}

// The expected 50 preset values: the given ones, then empty presets.
inline std::vector<std::int32_t> padPresets (std::vector<std::int32_t> presets)
{
    presets.resize ((std::size_t) Param::presetCount, emptyPreset);
    return presets;
}

} // namespace PulzConfig::TestSupport
