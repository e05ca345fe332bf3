/*
 * Installs firmware through a chain of steps that each hand over to the next. startFirmwareFlow
 * checks the connected device, sets busy and posts a worker job that checks the device again and
 * lists releases or custom entries. onFirmwareListReady then opens the custom picker, reports an
 * error, or asks to install the first release. Confirming runs startInstallCheck, a second device
 * check on the worker, and onInstallChecked launches the upgrader. Worker results come back
 * through MessageManager::callAsync and a SafePointer, and each path ends in endFirmwareFlow,
 * which clears busy and deletes the custom firmware folder.
 */
#include "ui/MainComponent.h"

#include "core/DeviceType.h"

namespace PulzConfig
{
namespace
{
const juce::String multipleConnectedText =
    "Multiple Pulzes connected. Connect only one device at a time to use the tool.";
const juce::String changedText = "The connected Pulz changed. Review the device and try again.";
const juce::String multipleFoundText = "Multiple Pulzes found. Connect only the device you want to update.";
const juce::String unreachableText = "The Pulz could not be reached. Reconnect it and try again.";
const juce::String deviceChangedText = "The device changed. Review the connected Pulz and try again.";
const juce::String noReleaseText = "No firmware release is available.";
const juce::String chooseCustomText = "Choose custom firmware from the list, or load a custom file.";
const juce::String keptSuffix = " Settings in the tool were kept.";

bool hasNewerLayout (const DeviceInfo& d) { return SettingsLayout::isNewer (d.image.layout()); }

juce::String legacyBootloaderText()
{
    return juce::String ("This Quartavel needs its legacy bootloader upgraded first. Follow the Quartavel bootloader "
                         "upgrade instructions on ")
         + makerWebSite + ", then return here.";
}

// Device type and firmware code are always compared. Serial number and port path count only when
// the expected device recorded them.
bool isOtherDevice (const DetectedDevice& detected, const DeviceInfo& expected)
{
    return detected.deviceType != expected.deviceType || detected.firmwareVersion.code != expected.firmwareCode
        || (expected.serialNumber.isNotEmpty() && expected.serialNumber != detected.serialNumber)
        || (expected.portPath.isNotEmpty() && expected.portPath != detected.portPath);
}

// The snapshot half of the check: the device the configuration link (or the detector) sees now.
juce::String snapshotError (bool refreshed, const DeviceInfo& fresh, const DeviceInfo& expected)
{
    if (hasNewerLayout (fresh))
        return SettingsLayout::newerToolText;
    if (fresh.multipleDevices)
        return multipleConnectedText;
    // A failed refresh, a zero generation, or a generation that differs from the one the flow
    // started with all count as a changed device.
    if (! refreshed || fresh.generation == 0 || fresh.generation != expected.generation)
        return changedText;
    if (fresh.hasSupportedFirmware() && fresh.readError)
        return changedText;
    return {};
}

// The detection half: the device as the upgrader will meet it.
juce::String detectionError (const DetectedDevice& detected, const DeviceInfo& expected)
{
    if (detected.severalDevices)
        return multipleFoundText;
    // A device type of 0 means the upgrader saw no device.
    if (detected.deviceType == 0)
        return unreachableText;
    if (isOtherDevice (detected, expected))
        return deviceChangedText;
    // Checked after the identity test, so the bootloader message is only given for the expected
    // device.
    if (detected.legacyMidi)
        return legacyBootloaderText();
    return {};
}

juce::String installMessage (const FirmwareVersion& target, const FirmwareVersion& current, std::uint16_t type)
{
    auto message = "Install firmware " + target.text + " on the connected " + deviceModelName (type)
                 + "? The Pulz will restart. Your settings in this tool will be kept.";
    // An invalid current code or an equal target gets neither the upgrade nor the downgrade
    // paragraph.
    const bool currentValid = current.code != invalidFirmwareCode;
    if (currentValid && current.code != target.code && isNewerFirmware (target, current))
        message << "\n\nAll device settings are kept and are not erased by this upgrade.";
    else if (currentValid && current.code != target.code)
        message << "\n\nThis is a downgrade. Device settings may be reset or converted.";
    // Added on its own, so an old target gets this note whether it is an upgrade or a downgrade.
    if (! isAtLeastMinimumFirmware (target))
        message << "\n\nLoad Settings and Apply Changes work with Firmware 6.5 and newer. You can still edit and "
                   "update firmware here.";
    return message;
}
} // namespace

void MainComponent::startFirmwareFlow (bool custom)
{
    const auto& device = connectedDevice;
    // The same guards as the worker's snapshot check, applied to the current device. Failing one
    // returns without a message.
    if (busy || soundProcessing || ! isDevicePresent (device) || device.multipleDevices || hasNewerLayout (device)
        || (device.hasSupportedFirmware() && device.readError))
        return;

    juce::Component::SafePointer<MainComponent> safeThis (this);
    // When recheckDeviceThen returns true, this call ends. The callback given to it starts the
    // flow again later.
    if (recheckDeviceThen ([safeThis, custom] {
            if (auto* self = safeThis.getComponent())
                self->startFirmwareFlow (custom);
        }))
        return;

    // busy is set before posting and is cleared only by endFirmwareFlow, so every path must end
    // there.
    busy = true;
    stopPreview();
    statusText = custom ? "Preparing custom firmware load..." : "Checking the latest firmware...";
    refreshControls();

    // The job gets a copy of the connected device. The result is handed to onFirmwareListReady on
    // the message thread.
    worker.post ([safeThis, device = connectedDevice, custom, fetch = fetchFirmware] (ConfigDevice& configDevice,
                                                                                       const CancelCheck&) {
        auto* self = safeThis.getComponent();
        if (self == nullptr)
            return;
        // Adapters that let runCustomFirmwareListJob check the device and fetch release names
        // through this component.
        const auto check = [self, &configDevice] (const DeviceInfo& expected) {
            juce::String error;
            self->checkDeviceForFirmware (error, configDevice, expected);
            return error;
        };
        const auto releases = [self] (const DeviceInfo&, juce::StringArray& names) {
            return self->fetchReleaseNames (names);
        };
        auto result = runCustomFirmwareListJob (device, custom, check, releases, fetch);
        juce::MessageManager::callAsync ([safeThis, result = std::move (result)] {
            if (auto* target = safeThis.getComponent())
                target->onFirmwareListReady (result);
        });
    });
}

juce::String MainComponent::fetchReleaseNames (juce::StringArray& names)
{
    // An empty string means the preflight and listing worked.
    return firmwareUpgrader->preflightAndListReleases (names) ? juce::String() : firmwareUpgrader->errorText();
}

void MainComponent::checkDeviceForFirmware (juce::String& error, ConfigDevice& configDevice, const DeviceInfo& expected)
{
    DeviceInfo fresh;
    // The snapshot is checked first; the upgrader's own detection is looked at only when the
    // snapshot shows no problem.
    const bool refreshed = configDevice.refreshSnapshot (fresh, deviceDetector);
    error = snapshotError (refreshed, fresh, expected);
    if (error.isEmpty())
        error = detectionError (firmwareUpgrader->deviceInfo(), expected);
}

void MainComponent::onFirmwareListReady (const FirmwareListResult& result)
{
    if (result.error.isNotEmpty())
        onFirmwareFinished (false, result.error);
    else if (result.custom)
    {
        statusText = result.note.isNotEmpty() ? result.note : juce::String (chooseCustomText);
        refreshStatus();
        showFirmwarePicker (result.device, result.entries, result.note);
    }
    else if (result.releaseNames.isEmpty())
        onFirmwareFinished (false, noReleaseText);
    else
    {
        FirmwareVersion target;
        // The first name in the release list becomes the install target.
        target.setFromText (result.releaseNames[0]);
        confirmFirmwareInstall ({}, target, result.device);
    }
}

void MainComponent::confirmFirmwareInstall (const juce::String& filePath, const FirmwareVersion& target,
                                            const DeviceInfo& device)
{
    // Kept for the success message in onFirmwareFinished.
    installTarget = FirmwareVersion (target.code);
    const FirmwareVersion current (device.firmwareCode);
    // A downgrade is a valid current firmware that is newer than the target; it changes only the
    // button text.
    const bool downgrade = current.code != invalidFirmwareCode && current.code != target.code
                        && isNewerFirmware (current, target);

    juce::Component::SafePointer<MainComponent> safeThis (this);
    confirm ("Install firmware " + target.text + "?", installMessage (target, current, device.deviceType),
             downgrade ? "Downgrade firmware" : "Install firmware",
             [safeThis, filePath, target, device] {
                 if (auto* self = safeThis.getComponent())
                     self->startInstallCheck (filePath, target, device);
             },
             [safeThis] {
                 if (auto* self = safeThis.getComponent())
                     self->onFirmwareCancelled();
             });
}

void MainComponent::startInstallCheck (const juce::String& filePath, const FirmwareVersion& target,
                                       const DeviceInfo& device)
{
    statusText = "Checking the device before installing firmware...";
    refreshStatus();

    juce::Component::SafePointer<MainComponent> safeThis (this);
    // The device is checked again after the confirmation, because it may have changed while the
    // question was open.
    worker.post ([safeThis, filePath, target, device] (ConfigDevice& configDevice, const CancelCheck&) {
        auto* self = safeThis.getComponent();
        if (self == nullptr)
            return;
        InstallCheckResult result { filePath, target, {} };
        self->checkDeviceForFirmware (result.error, configDevice, device);
        juce::MessageManager::callAsync ([safeThis, result] {
            if (auto* main = safeThis.getComponent())
                main->onInstallChecked (result);
        });
    });
}

void MainComponent::onInstallChecked (const InstallCheckResult& result)
{
    if (result.error.isNotEmpty())
    {
        onFirmwareFinished (false, result.error);
        return;
    }
    statusText = "Installing firmware " + result.target.text + "...";
    refreshStatus();
    // A file path means a custom file; otherwise the release is chosen by its version text.
    if (result.filePath.isNotEmpty())
        firmwareUpgrader->setCustomFileAndLaunch (result.filePath);
    else
        firmwareUpgrader->selectReleaseAndLaunch (result.target.text);
}

void MainComponent::onFirmwareFinished (bool ok, const juce::String& message)
{
    // The connected device is forgotten and the check generation reset whatever the outcome.
    forgetConnectedDevice();
    latestCheckGeneration = 0;
    endFirmwareFlow (ok ? "Firmware " + installTarget.text + " installed." + keptSuffix
                        : "Firmware update stopped." + keptSuffix);
    if (! ok)
        showMessage ("Firmware update stopped", message);
}

void MainComponent::onFirmwareCancelled()
{
    lastPollStartMs = neverPolled;
    endFirmwareFlow ("Firmware update cancelled." + keptSuffix);
}

void MainComponent::endFirmwareFlow (const juce::String& status)
{
    // Runs on every end path. It does nothing when no custom firmware folder was made.
    deleteCustomFirmwareFolder();
    busy = false;
    statusText = status;
    refreshControls();
}

void MainComponent::deleteCustomFirmwareFolder()
{
    if (customFirmwareFolder == juce::File())
        return;
    customFirmwareFolder.deleteRecursively();
    // Reset so a second call finds nothing to delete.
    customFirmwareFolder = juce::File();
}

} // namespace PulzConfig
