/*
 * Fetches the newest firmware release for the connected device's model on a pool thread and shows
 * an update hint in the header. startLatestFirmwareCheck allows one check at a time and one per
 * device generation, and queues a job holding copies of the device and the fetcher. The job
 * downloads the catalog, parses the first release's version text and posts the type, version and
 * error back to the message thread. onLatestFirmware clears the running flag and drops answers for
 * a device that is gone, shared or of another model. Otherwise it caches a valid release for that
 * type and builds the hint text from the cache plus any error.
 */
#include "ui/MainComponent.h"

#include "core/DeviceType.h"
#include "firmware/ReleaseDownloads.h"

namespace PulzConfig
{
namespace
{
// Reported only when the download itself raised no error but the list was empty or its first
// version text could not be parsed.
const juce::String noValidReleaseText = "No valid firmware release was returned.";

// Asks the firmware server for the newest official release of the device's model.
class LatestFirmwareCheckJob final : public juce::ThreadPoolJob
{
public:
    LatestFirmwareCheckJob (juce::Component::SafePointer<MainComponent> target, DeviceInfo checked, HttpFetcher fetcher)
        : juce::ThreadPoolJob ("Latest firmware check"),
          mainComponent (target),
          device (std::move (checked)),
          fetch (std::move (fetcher))
    {
    }

    JobStatus runJob() override
    {
        // An unknown type is requested as 0, and that same 0 is what gets reported back and
        // compared in onLatestFirmware.
        const auto type = DeviceType::isKnown (device.deviceType) ? device.deviceType : std::uint16_t { 0 };
        FirmwareVersion version;
        juce::String error;
        FirmwareCatalog catalog;
        downloadFirmwareList (catalog, error, type, fetch);
        // Only the first catalog entry is read, and a download error is kept exactly as it came.
        if (error.isEmpty() && (catalog.releases.empty() || ! version.setFromText (catalog.releases.front().version.text)))
            error = noValidReleaseText;

        // Everything is captured by value, and the SafePointer turns null if the component has
        // been deleted, so a late answer is dropped.
        juce::MessageManager::callAsync ([target = mainComponent, type, version, error] {
            if (auto* self = target.getComponent())
                self->onLatestFirmware (type, version, error);
        });
        return jobHasFinished;
    }

private:
    juce::Component::SafePointer<MainComponent> mainComponent;
    DeviceInfo device;
    HttpFetcher fetch;
};
} // namespace

void MainComponent::startLatestFirmwareCheck (const DeviceInfo& device)
{
    // Matching the stored generation means this connection was already checked, so a failed check
    // is not retried until the device reconnects.
    if (latestCheckRunning || device.generation == latestCheckGeneration || ! DeviceType::isKnown (device.deviceType))
        return;

    latestCheckRunning = true;
    latestCheckGeneration = device.generation;
    // The second argument hands ownership to the pool, which deletes the job when it finishes.
    threadPool.addJob (new LatestFirmwareCheckJob (this, device, fetchFirmware), true);
}

void MainComponent::onLatestFirmware (std::uint16_t deviceType, const FirmwareVersion& version,
                                      const juce::String& error)
{
    // Cleared before any early return, so the next connection can start its own check even when
    // this answer is discarded.
    latestCheckRunning = false;
    const auto& device = connectedDevice;
    if (! isDevicePresent (device) || device.multipleDevices || device.deviceType != deviceType)
        return; // the device went, shares the bus now, or another model took its place

    // A failed check leaves any earlier cached release in place.
    if (version.code != invalidFirmwareCode && error.isEmpty())
    {
        latestRelease = FirmwareVersion (version.code);
        latestReleaseType = deviceType;
    }

    juce::String hint;
    const FirmwareVersion deviceVersion (device.firmwareCode);
    // The hint needs an application firmware at or above the minimum whose settings layout is not
    // newer than the tool's. The cached release is used only if it belongs to this model;
    // otherwise an empty version is passed.
    if (! device.inBootloader && ! SettingsLayout::isNewer (device.image.layout())
        && isAtLeastMinimumFirmware (deviceVersion))
        hint = firmwareUpdateHint (device.firmwareCode,
                                   latestReleaseType == deviceType ? latestRelease : FirmwareVersion());
    // The error follows the hint after one space, or stands alone when there is no hint.
    if (error.isNotEmpty())
        hint << (hint.isNotEmpty() ? " " : "") << error;

    headerLabel.setText (hint, juce::dontSendNotification);
    refreshStatus();
}

} // namespace PulzConfig
