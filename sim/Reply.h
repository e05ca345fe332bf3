#pragma once

#include <cstdint>
#include <vector>

namespace UsbSim
{

// What the device does once its answer has been read.
enum class Departure
{
    none,
    restartNormal,
    restartBootloader
};

// The device's answer to one OUT packet, waiting for the IN transfer that collects it.
struct Reply
{
    std::vector<std::uint8_t> bytes;
    Departure departure = Departure::none;
};

} // namespace UsbSim
