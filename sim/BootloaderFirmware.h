#pragma once

#include "Reply.h"
#include "UsbSim.h"

namespace UsbSim
{

// The device's bootloader: framed command packets in, one 32-bit status word out per packet. It stages one
// 1024-byte page at a time and programs it only after a matching CRC check of exactly that staging.
class BootloaderFirmware
{
public:
    Reply answer (DeviceState& state, const std::vector<std::uint8_t>& packet);
    // A re-enumeration or reset loses whatever was staged.
    void clearStaging();

private:
    Reply plainCommand (DeviceState& state, std::uint8_t command, std::size_t size) const;
    Reply argumentCommand (DeviceState& state, std::uint8_t command, const std::vector<std::uint8_t>& packet);
    Reply initialisationVector (DeviceState& state, const std::vector<std::uint8_t>& packet) const;
    Reply pageData (std::uint8_t command, const std::vector<std::uint8_t>& packet);
    Reply lastPageData (const std::vector<std::uint8_t>& packet);
    Reply checkCrc (std::uint32_t expected);
    Reply programPage (DeviceState& state, std::uint32_t pageWord);
    void erasePage (DeviceState& state, std::uint32_t page) const;

    FlashWords staging{};
    int nextPacket = 0;
    bool stagingComplete = false;
    bool crcMatched = false;
};

} // namespace UsbSim
