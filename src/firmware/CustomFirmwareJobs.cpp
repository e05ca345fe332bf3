/*
 * Runs the two worker-thread jobs of the firmware flow and packs their outcome into result
 * records. The list job copies the device and the custom flag in first, so even an early return
 * tells the handler which request it answers. The device check runs before anything is fetched,
 * and any text it returns ends the job. The custom branch's text goes to note, while the official
 * branch's text goes to error.
 */
#include "firmware/CustomFirmwareJobs.h"

#include "firmware/CustomFirmwareDownload.h"
#include "firmware/CustomFirmwareListing.h"

namespace PulzConfig
{

FirmwareListResult runCustomFirmwareListJob (const DeviceInfo& device, bool custom,
                                             const FirmwareDeviceCheck& checkDevice,
                                             const ReleaseNamesFetch& fetchReleaseNames,
                                             const HttpFetcher& fetch)
{
    FirmwareListResult result;
    result.device = device;
    result.custom = custom;
    result.error = checkDevice (device);
    if (result.error.isNotEmpty())
        return result;

    if (custom)
        result.note = fetchCustomFirmwareList (device.deviceType, result.entries, fetch);
    else
        result.error = fetchReleaseNames (device, result.releaseNames);
    return result;
}

CustomFirmwareDownloadResult runCustomFirmwareDownloadJob (const Kestrin::CustomFirmware& entry,
                                                           const DeviceInfo& device, const juce::File& folder,
                                                           const HttpFetcher& fetch)
{
    CustomFirmwareDownloadResult result;
    result.entry = entry;
    result.device = device;
    // downloadCustomFirmware fills savedPath through the reference, and leaves it empty whenever
    // it returns an error.
    result.error = downloadCustomFirmware (entry, folder, result.savedPath, fetch);
    return result;
}

} // namespace PulzConfig
