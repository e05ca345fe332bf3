#pragma once

#include "Reply.h"
#include "UsbSim.h"

namespace UsbSim
{

// The device's normal-mode firmware as seen from its vendor interface: one command packet in, one answer out.
class ConfigFirmware
{
public:
    explicit ConfigFirmware (DeviceSpec& storedState);

    Reply answer (const std::vector<std::uint8_t>& packet) const;

private:
    Reply answerWord (std::uint32_t command) const;
    Reply identity() const;
    Reply readPage (int page) const;
    Reply writePage (int page, const std::vector<std::uint8_t>& packet) const;
    Reply readSoundChunk (int slot, int chunk) const;
    Reply delayQuery() const;
    Reply writeDelay (std::int16_t delay) const;
    bool hasDelaySetting() const;

    DeviceSpec& stored;
};

} // namespace UsbSim
