/*
 * Reads a device's type and firmware version from its bootloader link and returns them as a
 * DetectedDevice. Every failure path returns early with only the failure flags set. Only a full,
 * known answer fills in inBootloader, the serial number, the port path and the several-devices
 * flag.
 */
#include "device/BootloaderDetection.h"

#include "core/DeviceType.h"
#include "device/UsbLink.h"

namespace PulzConfig
{
namespace
{
constexpr std::uint8_t deviceTypeQuery = 0x10;
constexpr std::uint8_t versionQuery = 0x11;
} // namespace

DetectedDevice detectBootloaderDevice()
{
    DetectedDevice detected;
    UsbLink link;

    const auto connection = link.ensureBootConnected();
    if (connection != LinkResult::success)
    {
        // notConnected simply means nothing is there, so only other link failures count as a
        // failed detection.
        detected.detectionFailed = connection != LinkResult::notConnected;
        detected.accessDenied = link.wasRefusedAccess();
        return detected;
    }

    std::uint16_t type = 0;
    std::uint16_t version = 0;
    if (link.query (deviceTypeQuery, type) != LinkResult::success || ! DeviceType::isKnown (type)
        || link.query (versionQuery, version) != LinkResult::success)
    {
        detected.detectionFailed = true;
        // An unknown type ends detection before the version query is even sent.
        link.close();
        return detected;
    }

    detected.deviceType = type;
    detected.firmwareVersion.setFromCode (version);
    detected.inBootloader = true;
    detected.serialNumber = link.serialNumber();
    detected.portPath = link.portPath();
    detected.severalDevices = link.hasMultiple();
    link.close();
    return detected;
}

} // namespace PulzConfig
