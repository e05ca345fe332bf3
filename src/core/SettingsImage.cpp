/*
 * Reads and writes settings in the device's raw settings bytes and keeps the preset list packed. A
 * ParamId picks one of three encodings: a three-byte, low-byte-first slot in the preset block, the
 * 16-bit tempo word, or a byte index in its high byte with a bit mask in its low byte. A slot
 * whose middle byte is emptyPresetByte counts as empty. compactPresets and deletePresetAt move the
 * used slots to the front and keep the current preset byte on the same preset.
 */
#include "core/SettingsImage.h"

#include <algorithm>

namespace PulzConfig
{
namespace
{
constexpr int tempoLowByte = 14;
constexpr int tempoHighByte = 15;

// Preset index 2 starts at byte 26 + 2 * 3 = 32.
int presetOffset (int index) { return SettingsImage::presetBlockStart + index * SettingsImage::bytesPerPreset; }

void copyPreset (const SettingsImage& source, int from, SettingsImage& target, int to)
{
    for (int b = 0; b < SettingsImage::bytesPerPreset; ++b)
        target.bytes[(size_t) (presetOffset (to) + b)] = source.bytes[(size_t) (presetOffset (from) + b)];
}

void clearPreset (SettingsImage& image, int index)
{
    for (int b = 0; b < SettingsImage::bytesPerPreset; ++b)
        image.bytes[(size_t) (presetOffset (index) + b)] = SettingsImage::emptyPresetByte;
}
} // namespace

std::int32_t SettingsImage::get (const SettingsImage& image, ParamId id)
{
    const auto& b = image.bytes;

    if (Param::isPreset (id))
    {
        const auto offset = (size_t) presetOffset (id - Param::presetBase);
        return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16;
    }

    if (id == Param::tempo)
        return b[tempoLowByte] | b[tempoHighByte] << 8;

    // The masked bits are returned in place, not shifted down: mask 0xF0 over a byte 0x35 gives
    // 0x30.
    return b[(size_t) (id >> 8)] & (id & 0xFF);
}

void SettingsImage::set (SettingsImage& image, ParamId id, std::int32_t value)
{
    auto& b = image.bytes;

    if (Param::isPreset (id))
    {
        const auto offset = (size_t) presetOffset (id - Param::presetBase);
        b[offset] = (std::uint8_t) value;
        b[offset + 1] = (std::uint8_t) (value >> 8);
        b[offset + 2] = (std::uint8_t) (value >> 16);
        return;
    }

    if (id == Param::tempo)
    {
        b[tempoLowByte] = (std::uint8_t) value;
        b[tempoHighByte] = (std::uint8_t) (value >> 8);
        return;
    }

    const auto mask = (std::uint8_t) (id & 0xFF);
    auto& byte = b[(size_t) (id >> 8)];
    // Only the bits under the mask change, so value must already sit at the mask's bit position;
    // its bits outside the mask are dropped.
    byte = (std::uint8_t) ((byte & ~mask) | (value & mask));
}

bool SettingsImage::equalParam (const SettingsImage& a, const SettingsImage& b, ParamId id)
{
    return get (a, id) == get (b, id);
}

bool SettingsImage::isPresetEmpty (const SettingsImage& image, int index)
{
    return image.bytes[(size_t) (presetOffset (index) + 1)] == emptyPresetByte;
}

int SettingsImage::usedPresetCount (const SettingsImage& image)
{
    int count = 0;
    while (count < Param::presetCount && ! isPresetEmpty (image, count))
        ++count;
    return count;
}

bool SettingsImage::presetListHasGaps (const SettingsImage& image)
{
    // Slot usedPresetCount is empty by definition, so the search for a used slot past the gap
    // starts one later.
    for (int i = usedPresetCount (image) + 1; i < Param::presetCount; ++i)
        if (! isPresetEmpty (image, i))
            return true;
    return false;
}

bool SettingsImage::compactPresets (SettingsImage& image)
{
    if (! presetListHasGaps (image))
        return false;

    // The presets are read from a copy because image is overwritten from slot 0 while later slots
    // still have to be moved.
    const auto source = image;
    const auto oldCurrent = source.bytes[currentPresetByte];
    auto newCurrent = noPreset;
    int destination = 0;

    for (int i = 0; i < Param::presetCount; ++i)
    {
        if (isPresetEmpty (source, i))
            continue;
        copyPreset (source, i, image, destination);
        // Example: used slots 0, 2 and 5 with current preset 5 become slots 0, 1 and 2 with
        // current preset 2. A current preset that was empty or noPreset ends as noPreset.
        if (oldCurrent == i)
            newCurrent = (std::uint8_t) destination;
        ++destination;
    }

    for (int i = destination; i < Param::presetCount; ++i)
        clearPreset (image, i);

    image.bytes[currentPresetByte] = newCurrent;
    return true;
}

bool deletePresetAt (SettingsImage& image, int index)
{
    const int count = SettingsImage::usedPresetCount (image);
    if (index < 0 || index >= count)
        return false;

    for (int i = index; i < count - 1; ++i)
        copyPreset (image, i + 1, image, i);
    clearPreset (image, count - 1);

    auto& current = image.bytes[SettingsImage::currentPresetByte];
    // Example with three presets: deleting the current slot 2 makes slot 1 current, and deleting
    // slot 0 while slot 2 is current makes it slot 1. Deleting the only preset leaves noPreset. A
    // current value at or past the used count is left unchanged.
    if (current == index)
        current = count == 1 ? SettingsImage::noPreset : (std::uint8_t) std::min (index, count - 2);
    else if (current > index && current < count)
        --current;

    return true;
}

SettingsImage copyTableParams (const SettingsImage& source, const SettingsImage& target)
{
    auto result = target;

    // Only the bits under each table setting's mask come from source. Every other bit of target
    // stays as it was.
    for (auto id : settingsParamTable)
        SettingsImage::set (result, id, SettingsImage::get (source, id));

    for (int i = SettingsImage::presetBlockStart; i < SettingsImage::size; ++i)
        result.bytes[(size_t) i] = source.bytes[(size_t) i];

    result.bytes[SettingsImage::currentPresetByte] = source.bytes[SettingsImage::currentPresetByte];
    return result;
}

SettingsImage factoryDefaults (std::uint16_t deviceType)
{
    static constexpr std::array<std::uint8_t, 16> firstPage { 0x01, 0x02, 0x04, 0x04, 0x23, 0x01, 0x01, 0x00,
                                                              0x01, 0x02, 0x00, 0x01, 0x02, 0x00, 0x78, 0x00 };
    static constexpr std::uint16_t olderModel = 1;
    static constexpr std::uint8_t baseLayout = 4;

    SettingsImage image;
    std::copy (firstPage.begin(), firstPage.end(), image.bytes.begin());

    // The older model gets 0 for both buttons, and every other type gets 1.
    const std::uint8_t buttonDefault = deviceType == olderModel ? 0x00 : 0x01;
    SettingsImage::set (image, Param::leftButton, buttonDefault);
    SettingsImage::set (image, Param::rightButton, buttonDefault);
    SettingsImage::set (image, Param::midiClockMode, 1);
    image.bytes[SettingsImage::layoutByte] = baseLayout;

    for (int i = 0; i < Param::presetCount; ++i)
        clearPreset (image, i);

    return image;
}

} // namespace PulzConfig
