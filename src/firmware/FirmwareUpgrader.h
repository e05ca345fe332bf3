#pragma once

#include "device/DetectedDevice.h"
#include "device/UsbLink.h"
#include "firmware/BootloaderSteps.h"
#include "firmware/ConnectionMode.h"
#include "firmware/FirmwareCatalog.h"
#include "firmware/MIDISysExComm.h"
#include "firmware/UpgraderServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Kestrin
{

// Installs a firmware image on the connected device in whatever mode it is, on a thread of its own behind a
// modal progress window. Between installations the worker thread uses it to detect the device and to fetch
// the release list. The flow lives here; the bootloader requests are BootloaderSteps, the image format and
// the downloads are the catalog's helpers. Holds no lock: the main window's busy flag keeps the worker and an
// installation apart.
class FirmwareUpgrader : public juce::ThreadWithProgressWindow
{
public:
    using CompletionCallback = std::function<void (bool success, const juce::String& message)>;

    static constexpr const char* windowTitle = "Firmware update in progress";
    static constexpr int stopTimeoutMs = 1000;
    // The device leaves the bus and comes back as another USB device; 30 tries 200 ms apart bound both waits.
    static constexpr int connectionTries = 30;
    static constexpr int connectionTryIntervalMs = 200;

    // Without a configuration link, so that the upgrader makes and owns its own.
    static std::unique_ptr<FirmwareUpgrader> create (CompletionCallback onComplete);

    // configLink: a configuration link that reconnects by itself, or null to make one.
    explicit FirmwareUpgrader (CompletionCallback onComplete, UpgraderServices services = {},
                               PulzConfig::UsbLink* configLink = nullptr);
    ~FirmwareUpgrader() override;

    // Message thread: choose what the next run installs, then start it behind the progress window.
    void selectReleaseAndLaunch (const juce::String& versionText);
    void setCustomFileAndLaunch (const juce::String& path);
    // The choices alone, without launching.
    void selectRelease (const juce::String& versionText);
    void setCustomFile (const juce::String& path);

    juce::String errorText() const { return lastError; }

    // Worker thread, between installations.
    bool preflightAndListReleases (juce::StringArray& versionTexts);
    bool fetchReleaseList();
    PulzConfig::DetectedDevice deviceInfo();
    bool preflightCheck();

    // The whole installation as the thread body runs it; true when the device came back with the new
    // firmware. Callable on any one thread, so that it runs without the window.
    bool runInstallation();

    void run() override;
    void threadComplete (bool userPressedCancel) override;

private:
    // What the last detection found.
    struct Detection
    {
        int deviceType = 0;
        std::uint16_t firmwareCode = PulzConfig::invalidFirmwareCode;
        juce::String serialNumber;
        juce::String portPath;
        ConnectionMode mode = ConnectionMode::none;
    };

    // Detection and preflight.
    bool detectDevice (bool bootloaderOnly);
    bool detectInBootloader();
    bool connectViaUsb();
    bool connectViaMidi();
    bool hasMultipleDevices();
    bool anotherDeviceAnswers();
    bool isLegacyMidi() const;
    juce::String preflightMismatch (const Detection& kept) const;
    void closeLinks();

    // The steps of a run.
    bool obtainImage (juce::String& versionText);
    bool loadCustomFirmware (juce::String& versionText);
    bool obtainRelease (juce::String& versionText);
    bool downloadSelectedRelease (const juce::String& versionText);
    bool installImage (const juce::String& versionText);
    bool confirmNewFirmware (const juce::String& versionText);
    void recoverDeviceInBootloader();

    // The device's way into and out of its bootloader.
    bool connectBootloader();
    bool requestBootloader();
    bool waitForBootloader();
    bool restartToNormalFirmware (bool setsProgress, PulzConfig::LinkResult* result, bool sendsStatistics,
                                  const juce::String& versionText);
    bool waitForNormalFirmware (bool setsProgress);

    // The two passes over the loaded image.
    bool verifyImageOnDevice (const juce::String& versionText);
    bool flashImage (const juce::String& versionText);
    bool flashPage (int record, int recordCount);
    bool eraseEmptyPages();
    std::uint32_t stagePage (int record);
    bool failStep();

    // The firmware code a version text names, invalid when it names none.
    static std::uint16_t firmwareCodeOf (const juce::String& versionText);
    void pause (int milliseconds);
    bool stopRequested() const { return threadShouldExit(); }
    void colourWindow();

    PulzConfig::UsbLink bootLink;
    BootloaderSteps bootSteps{bootLink};
    PulzConfig::FirmwareCatalog catalog;
    MIDISysExComm midi;
    std::unique_ptr<PulzConfig::UsbLink> ownedConfigLink;
    PulzConfig::UsbLink* configLink = nullptr;
    CompletionCallback completion;
    UpgraderServices services;
    int selectedRelease = -1;
    juce::String selectedVersion;
    juce::String customFilePath;
    juce::String lastError;
    Detection detected;
    bool success = true;

    JUCE_DECLARE_NON_COPYABLE (FirmwareUpgrader)
};

} // namespace Kestrin
