#pragma once

#include "core/ParamId.h"

#include <array>
#include <cstdint>

namespace PulzConfig
{

// The device's saved settings: settings pages 0 to 10 of 16 bytes each. A plain
// value, zero-filled when new, copied freely between threads.
struct SettingsImage
{
    static constexpr int size = 176;
    static constexpr int pageSize = 16;
    static constexpr int pageCount = 11;
    static constexpr int layoutByte = 25;
    static constexpr int currentPresetByte = 13;
    static constexpr int presetBlockStart = 26;
    static constexpr int bytesPerPreset = 3;
    static constexpr std::uint8_t noPreset = 255;
    static constexpr std::uint8_t emptyPresetByte = 0xFF;
    static constexpr std::int32_t emptyPresetValue = 0xFFFFFF;

    std::array<std::uint8_t, size> bytes {};

    std::uint8_t layout() const { return bytes[layoutByte]; }
    const std::uint8_t* page (int index) const { return bytes.data() + index * pageSize; }
    bool operator== (const SettingsImage& other) const { return bytes == other.bytes; }
    bool operator!= (const SettingsImage& other) const { return bytes != other.bytes; }

    static std::int32_t get (const SettingsImage& image, ParamId id);
    static void set (SettingsImage& image, ParamId id, std::int32_t value);
    static bool equalParam (const SettingsImage& a, const SettingsImage& b, ParamId id);

    static bool isPresetEmpty (const SettingsImage& image, int index);
    static int usedPresetCount (const SettingsImage& image);
    static bool presetListHasGaps (const SettingsImage& image);
    static bool compactPresets (SettingsImage& image);
};

namespace SettingsLayout
{
static constexpr std::uint8_t base = 4;      // settings pages 0 to 10
static constexpr std::uint8_t withDelay = 5; // plus page 11 with the MIDI Out 2 delay

constexpr bool isEditable (std::uint8_t layout) { return layout == base || layout == withDelay; }
// A layout that only a newer version of the tool understands.
constexpr bool isNewer (std::uint8_t layout) { return layout >= 6 && layout <= 254; }
// What the user is told wherever such a layout stops an operation.
static constexpr const char* newerToolText = "This Pulz requires a newer version of the Kestrin Config Tool.";
} // namespace SettingsLayout

// Removes preset index from the preset list; false, with the image unchanged, when out of range.
bool deletePresetAt (SettingsImage& image, int index);

// A copy of target whose table settings, preset block and current preset come from source.
SettingsImage copyTableParams (const SettingsImage& source, const SettingsImage& target);

// The factory settings of a device type (the left and right buttons differ on the older model).
SettingsImage factoryDefaults (std::uint16_t deviceType);

} // namespace PulzConfig
