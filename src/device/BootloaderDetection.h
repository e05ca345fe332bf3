#pragma once

#include "device/DetectedDevice.h"

namespace PulzConfig
{

// Looks for a device waiting in its bootloader: its type, firmware version, serial number and port path,
// and whether more than one is connected. Opens the bootloader link for the two queries and closes it again.
DetectedDevice detectBootloaderDevice();

} // namespace PulzConfig
