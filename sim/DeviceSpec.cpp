/*
 * Factory contents and accessors for the simulated device's stored state: the default settings
 * image, empty sound slots, the signed delay kept in its own page, page reads, and the two device
 * presets.
 */
#include "UsbSim.h"
#include "WireBytes.h"

#include <algorithm>

namespace UsbSim
{

SettingsBytes factoryImage (std::uint16_t deviceType, std::uint8_t layout)
{
    static constexpr std::array<std::uint8_t, 16> firstPage{0x01, 0x02, 0x04, 0x04, 0x23, 0x01, 0x01, 0x00,
                                                            0x01, 0x02, 0x00, 0x01, 0x02, 0x00, 0x78, 0x00};
    static constexpr std::size_t buttonsByte = 21;
    static constexpr std::size_t clockModeByte = 23;
    static constexpr std::size_t presetsStart = 26;
    SettingsBytes image{};
    std::copy (firstPage.begin(), firstPage.end(), image.begin());
    // Bytes 21 and 22 are 0 for one device type and 1 for the other, and byte 26 to the end
    // becomes 0xFF.
    const std::uint8_t buttons = deviceType == quartavelDeviceType ? 0x00 : 0x01;
    image[buttonsByte] = buttons;
    image[buttonsByte + 1] = buttons;
    image[clockModeByte] = 0x01;
    image[layoutByte] = layout;
    std::fill (image.begin() + presetsStart, image.end(), 0xFF);
    return image;
}

std::array<SoundSamples, soundSlotCount> emptySounds()
{
    std::array<SoundSamples, soundSlotCount> sounds{};
    // Every sample of every slot starts at -1.
    for (auto& slot : sounds)
        slot.fill (-1);
    return sounds;
}

std::int16_t DeviceSpec::out2Delay() const
{
    // Stored little-endian in the delay page's first two bytes; -5 is kept as 0xFB, 0xFF.
    return static_cast<std::int16_t> (delayPage[0] | delayPage[1] << 8);
}

void DeviceSpec::setOut2Delay (std::int16_t tenthsOfMs)
{
    const auto bits = static_cast<std::uint16_t> (tenthsOfMs);
    delayPage[0] = static_cast<std::uint8_t> (bits);
    delayPage[1] = static_cast<std::uint8_t> (bits >> 8);
}

PageBytes DeviceSpec::page (int number) const
{
    // The delay page is checked first and comes from delayPage, not the image; any other number
    // outside the image reads as zeros.
    if (number == delayPageNumber)
        return delayPage;
    PageBytes bytes{};
    if (number >= 0 && number < imagePageCount)
        std::copy_n (image.begin() + static_cast<std::ptrdiff_t> (number) * pageSize, pageSize,
                     bytes.begin());
    return bytes;
}

DeviceSpec pulzII()
{
    return DeviceSpec{};
}

DeviceSpec quartavel()
{
    DeviceSpec spec;
    spec.normalId = quartavelNormalId;
    spec.bootloaderId = quartavelBootloaderId;
    spec.serialNumber = "QV-000731";
    spec.deviceType = quartavelDeviceType;
    spec.image = factoryImage (quartavelDeviceType, baseLayout);
    return spec;
}

std::uint32_t TransferRecord::word (std::size_t index) const
{
    // The index counts words, so word 2 starts at byte 8.
    return readWord (bytes, index * 4);
}

} // namespace UsbSim
