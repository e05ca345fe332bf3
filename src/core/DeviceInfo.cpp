#include "core/DeviceInfo.h"

#include "core/DeviceType.h"
#include "core/FirmwareVersion.h"

namespace PulzConfig
{

bool DeviceInfo::hasSupportedFirmware() const
{
    if (multipleDevices || notInNormalMode || ! DeviceType::isKnown (deviceType))
        return false;

    FirmwareVersion version;
    version.setFromCode (firmwareCode); // a code that does not parse back stays invalid
    return isAtLeastMinimumFirmware (version);
}

bool DeviceInfo::isEditable() const
{
    return hasSupportedFirmware() && ! readError && SettingsLayout::isEditable (image.layout());
}

} // namespace PulzConfig
