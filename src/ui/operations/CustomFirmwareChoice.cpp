/*
 * Lets the user install custom firmware either from a listed download or from a local .fw file.
 * showFirmwarePicker opens a dialog whose callbacks start a download, open a file chooser or
 * cancel. Both routes end either in confirmFirmwareInstall with a path, a version and the device
 * record, or in onFirmwareFinished with an error. The download runs on the worker into a fresh
 * folder, and every callback goes through a SafePointer, so it does nothing once the window is
 * gone.
 */
#include "ui/MainComponent.h"

#include "core/DeviceType.h"
#include "firmware/CustomFirmwareDownload.h"
#include "firmware/FirmwareFile.h"

namespace PulzConfig
{
namespace
{
const juce::Colour pickerDialogBackground { 0xff111111 };
const juce::String pickerTitlePrefix = "Custom firmware for ";
const juce::String chooserTitle = "Load custom firmware (<device>-<version>-<SHA256>.fw)";
const juce::String chooserPattern = "*.fw";
const juce::String badFileText = "Choose an unchanged .fw file named <device>-<version>-<SHA256>.fw.";
const juce::String otherDeviceText = "This firmware file is for a different device.";

std::unique_ptr<juce::FileChooser> makeFirmwareFileChooser()
{
    return std::make_unique<juce::FileChooser> (chooserTitle, juce::File(), chooserPattern, true);
}
} // namespace

void MainComponent::showFirmwarePicker (const DeviceInfo& device, std::vector<Kestrin::CustomFirmware> entries,
                                        const juce::String& note)
{
    juce::Component::SafePointer<MainComponent> safeThis (this);
    // The device record is captured by value, so each action works on the device as it was when
    // the picker opened.
    auto loadSelected = [safeThis, device] (const Kestrin::CustomFirmware& entry) {
        if (auto* self = safeThis.getComponent())
            self->startCustomFirmwareDownload (entry, device);
    };
    auto loadCustomFile = [safeThis, device] {
        if (auto* self = safeThis.getComponent())
            self->chooseFirmwareFile (device);
    };
    auto cancel = [safeThis] {
        if (auto* self = safeThis.getComponent())
            self->onFirmwareCancelled();
    };
    auto picker = std::make_unique<FirmwarePicker> (std::move (entries), note, std::move (loadSelected),
                                                    std::move (loadCustomFile), std::move (cancel));
    picker->setPageOpener (openWebPage);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = pickerTitlePrefix + deviceModelName (device.deviceType);
    options.dialogBackgroundColour = pickerDialogBackground;
    options.content.setOwned (picker.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    launchDialogAtContentSize (options);
}

void MainComponent::startCustomFirmwareDownload (const Kestrin::CustomFirmware& entry, const DeviceInfo& device)
{
    statusText = "Downloading custom firmware " + entry.version.text + "...";
    refreshStatus();
    // Any earlier download folder is deleted before a new one is made.
    deleteCustomFirmwareFolder();
    customFirmwareFolder = newCustomFirmwareFolder();

    juce::Component::SafePointer<MainComponent> safeThis (this);
    worker.post ([safeThis, entry, device, folder = customFirmwareFolder, fetch = fetchFirmware] (ConfigDevice&,
                                                                                                 const CancelCheck&) {
        // If the window is gone before the job starts, the download is skipped entirely.
        if (safeThis.getComponent() == nullptr)
            return;
        auto result = runCustomFirmwareDownloadJob (entry, device, folder, fetch);
        juce::MessageManager::callAsync ([safeThis, result = std::move (result)] {
            if (auto* self = safeThis.getComponent())
                self->onCustomFirmwareDownloaded (result);
        });
    });
}

void MainComponent::onCustomFirmwareDownloaded (const CustomFirmwareDownloadResult& result)
{
    if (result.error.isNotEmpty())
        onFirmwareFinished (false, result.error);
    else
        confirmFirmwareInstall (result.savedPath, result.entry.version, result.device);
}

void MainComponent::chooseFirmwareFile (const DeviceInfo& device)
{
    fileChooser = makeFirmwareFileChooser();
    const auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    juce::Component::SafePointer<MainComponent> safeThis (this);
    fileChooser->launchAsync (chooserFlags, [safeThis, device] (const juce::FileChooser& chooser) {
        if (auto* self = safeThis.getComponent())
            self->onCustomFirmwareFileChosen (device, chooser.getResult());
    });
}

void MainComponent::onCustomFirmwareFileChosen (const DeviceInfo& device, const juce::File& file)
{
    // A default File means the chooser was closed without a choice, and this is treated as a
    // cancel.
    if (file == juce::File())
    {
        onFirmwareCancelled();
        return;
    }
    std::uint16_t fileDeviceType = 0;
    FirmwareVersion version;
    // The file name must parse into a device type and a version. A parse failure or another device
    // type stops with an error text before any install is offered.
    if (! checkFirmwareFileName (file.getFullPathName(), fileDeviceType, version))
        onFirmwareFinished (false, badFileText);
    else if (fileDeviceType != device.deviceType)
        onFirmwareFinished (false, otherDeviceText);
    else
        confirmFirmwareInstall (file.getFullPathName(), version, device);
}

} // namespace PulzConfig
