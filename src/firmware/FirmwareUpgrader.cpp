/*
 * Drives a firmware installation on a worker thread behind a progress window. The thread runs
 * preflightCheck, then obtains an image, either a local file or a freshly downloaded release. It
 * verifies that image on the device, flashes it, restarts the device and checks the firmware code
 * it returns with. Each step stores its failure text in lastError, and the chain stops at the
 * first step that fails. After a failure past the preflight the device is sent back from its
 * bootloader; the links are closed in every case, and threadComplete hands success or lastError to
 * the completion callback.
 */
#include "firmware/FirmwareUpgrader.h"

#include "core/DeviceType.h"
#include "firmware/FirmwareFile.h"
#include "firmware/JuceMidiPorts.h"
#include "firmware/ReleaseDownloads.h"
#include "firmware/StatisticsReport.h"

namespace Kestrin
{
namespace
{
using PulzConfig::LinkResult;

constexpr juce::uint32 windowBackground = 0xff555555;
constexpr juce::uint32 windowText = 0xffffffff;
constexpr juce::uint32 progressBackground = 0xff90a0b0;
constexpr juce::uint32 progressForeground = 0xffffffff;

const juce::String invalidVersionText = "This firmware version is invalid, please select a valid version";
const juce::String restartFailedText = "Upgrade was successful, but failed to restart the device: ";
const juce::String reconnectFailedText =
    "Update was successful, but failed to reconnect to the device after restarting";
const juce::String wrongVersionText =
    "Update was successful, but the device did not restart with the correct firmware version";

std::unique_ptr<MidiPorts> portsOrSystem (std::unique_ptr<MidiPorts> ports)
{
    // A null port set from the caller means the system's MIDI ports are used.
    return ports != nullptr ? std::move (ports) : std::make_unique<JuceMidiPorts>();
}

UpgraderServices withDefaults (UpgraderServices services)
{
    // Each missing service is filled separately, so a caller can inject only some of them. sleep
    // is left empty, and pause then falls back to the thread's wait.
    if (!services.fetch)
        services.fetch = PulzConfig::httpFetch;
    if (!services.sendStatistics)
        services.sendStatistics =
            [] (std::uint16_t type, std::uint16_t previousCode, const juce::String& version)
        {
            PulzConfig::StatisticsReport (type, previousCode, version)
                .send (PulzConfig::StatisticsEnvironment::query());
        };
    return services;
}

std::uint16_t knownTypeOrNone (int deviceType)
{
    const auto type = static_cast<std::uint16_t> (deviceType);
    // Any value that is not a known type maps to none, both for fetching the release list and for
    // matching local files.
    return PulzConfig::DeviceType::isKnown (type) ? type : PulzConfig::DeviceType::none;
}
} // namespace

std::unique_ptr<FirmwareUpgrader> FirmwareUpgrader::create (CompletionCallback onComplete)
{
    return std::make_unique<FirmwareUpgrader> (std::move (onComplete));
}

FirmwareUpgrader::FirmwareUpgrader (CompletionCallback onComplete, UpgraderServices upgraderServices,
                                    PulzConfig::UsbLink* givenConfigLink)
    : juce::ThreadWithProgressWindow (windowTitle, true, false),
      midi (portsOrSystem (std::move (upgraderServices.midiPorts)), upgraderServices.midiAnswerWaitMs),
      configLink (givenConfigLink), completion (std::move (onComplete)),
      services (withDefaults (std::move (upgraderServices)))
{
    // Without a link from the caller the upgrader owns one, and configLink points into
    // ownedConfigLink.
    if (configLink == nullptr)
    {
        ownedConfigLink = std::make_unique<PulzConfig::UsbLink> (false);
        configLink = ownedConfigLink.get();
    }
    colourWindow();
}

FirmwareUpgrader::~FirmwareUpgrader()
{
    // The worker thread is stopped before the owned link is freed, so the link is not freed under
    // a running installation.
    stopThread (stopTimeoutMs);
    ownedConfigLink.reset();
}

void FirmwareUpgrader::colourWindow()
{
    auto* window = getAlertWindow();
    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (windowBackground));
    window->setColour (juce::AlertWindow::textColourId, juce::Colour (windowText));
    // The progress bar has no direct handle, so it is found among the alert window's children.
    for (auto* child : window->getChildren())
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
        {
            bar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (progressBackground));
            bar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (progressForeground));
        }
}

void FirmwareUpgrader::selectRelease (const juce::String& versionText)
{
    // Choosing a release clears any custom file, because obtainImage prefers the file whenever its
    // path is set.
    customFilePath.clear();
    selectedVersion = versionText;
    selectedRelease = -1;
    const auto& releases = catalog.releases;
    // The first release with that text wins; -1 remains when none matches, and obtainRelease
    // reports that as an invalid version.
    for (std::size_t i = 0; i < releases.size() && selectedRelease < 0; ++i)
        if (releases[i].version.text == versionText)
            selectedRelease = static_cast<int> (i);
}

void FirmwareUpgrader::setCustomFile (const juce::String& path)
{
    // The selected release is kept, but a non-empty path outranks it in obtainImage.
    customFilePath = path;
}

void FirmwareUpgrader::selectReleaseAndLaunch (const juce::String& versionText)
{
    selectRelease (versionText);
    launchThread();
}

void FirmwareUpgrader::setCustomFileAndLaunch (const juce::String& path)
{
    setCustomFile (path);
    launchThread();
}

bool FirmwareUpgrader::preflightAndListReleases (juce::StringArray& versionTexts)
{
    // The list is fetched only after a passed preflight; the links are closed either way, so this
    // call leaves no device open.
    const bool listed = preflightCheck() && fetchReleaseList();
    if (listed)
        versionTexts = catalog.releaseNames();
    closeLinks();
    return listed;
}

bool FirmwareUpgrader::fetchReleaseList()
{
    juce::String error;
    // lastError is replaced only when the download reported an error, so an earlier message
    // survives a successful fetch.
    PulzConfig::downloadFirmwareList (catalog, error, knownTypeOrNone (detected.deviceType), services.fetch);
    if (error.isNotEmpty())
        lastError = error;
    return error.isEmpty();
}

void FirmwareUpgrader::run()
{
    runInstallation();
}

bool FirmwareUpgrader::runInstallation()
{
    // Reset on every run because threadComplete reads it after the thread ends.
    success = false;
    if (preflightCheck())
    {
        juce::String versionText;
        success = obtainImage (versionText) && installImage (versionText);
        // Recovery also runs when obtaining the image failed, before any device step; it acts only
        // if a bootloader connection succeeds.
        if (!success)
            recoverDeviceInBootloader();
    }
    closeLinks();
    return success;
}

void FirmwareUpgrader::threadComplete (bool)
{
    // An empty text is passed on success, so the callback never sees a stale lastError.
    if (completion)
        completion (success, success ? juce::String() : lastError);
    getAlertWindow()->setName (windowTitle);
}

bool FirmwareUpgrader::obtainImage (juce::String& versionText)
{
    versionText.clear();
    return customFilePath.isNotEmpty() ? loadCustomFirmware (versionText) : obtainRelease (versionText);
}

bool FirmwareUpgrader::loadCustomFirmware (juce::String& versionText)
{
    const auto fileName = PulzConfig::FirmwareFile::fileNameOf (customFilePath);
    setStatusMessage ("Loading firmware file " + fileName + "...");
    setProgress (0.0);
    const auto result = PulzConfig::loadFirmwareFile (catalog, customFilePath);
    if (result != PulzConfig::FirmwareImageResult::valid)
    {
        lastError = PulzConfig::fileImageMessage (result, fileName);
        return false;
    }
    // A valid file name always names a model, so a device whose type is unknown never accepts a
    // local file, and a file for one model is refused on the other.
    if (catalog.imageDeviceType != knownTypeOrNone (detected.deviceType))
    {
        lastError = PulzConfig::incompatibleFileMessage (fileName, knownTypeOrNone (detected.deviceType));
        return false;
    }
    setProgress (1.0);
    // A cancel after loading stops before versionText is filled, leaving lastError as it was.
    if (stopRequested())
        return false;
    versionText = catalog.imageVersion().text;
    return true;
}

// The list is fetched once more, so the choice is looked up again by its text: an index into the list the
// user saw could name another release in the new one.
bool FirmwareUpgrader::obtainRelease (juce::String& versionText)
{
    setStatusMessage ("Connecting to download service...");
    setProgress (0.0);
    if (!fetchReleaseList())
        return false;
    setProgress (1.0);
    selectRelease (selectedVersion);
    if (selectedRelease < 0 || selectedRelease >= static_cast<int> (catalog.releases.size()))
    {
        lastError = invalidVersionText;
        return false;
    }
    versionText = catalog.releases[static_cast<std::size_t> (selectedRelease)].version.text;
    if (stopRequested())
        return false;
    setStatusMessage ("Downloading firmware " + versionText + "...");
    // A cancel during the download is only noticed once downloadFirmware returns.
    return downloadSelectedRelease (versionText) && !stopRequested();
}

bool FirmwareUpgrader::downloadSelectedRelease (const juce::String& versionText)
{
    setProgress (0.0);
    const auto result = PulzConfig::downloadFirmware (
        catalog, versionText, [this] (double downloaded) { setProgress (downloaded); }, services.fetch);
    if (result != PulzConfig::FirmwareImageResult::valid)
    {
        lastError = PulzConfig::releaseImageMessage (result, versionText);
        return false;
    }
    setProgress (1.0);
    return true;
}

bool FirmwareUpgrader::installImage (const juce::String& versionText)
{
    setStatusMessage ("Verifying firmware " + versionText + "...");
    if (!verifyImageOnDevice (versionText))
        return false;
    setProgress (1.0);
    if (stopRequested())
        return false;
    setStatusMessage ("Updating device firmware to " + versionText + "...");
    if (!flashImage (versionText))
        return false;

    setStatusMessage ("Waiting for device to restart...");
    auto restartResult = LinkResult::success;
    if (!restartToNormalFirmware (true, &restartResult, true, versionText))
    {
        // A restart that returned a link error gets that error's text; a restart that failed while
        // the result stayed success gets the reconnect text.
        lastError = restartResult != LinkResult::success
                        ? restartFailedText + BootloaderSteps::transferErrorText (bootLink, restartResult)
                        : reconnectFailedText;
        return false;
    }
    // An unparsable version text gives invalidFirmwareCode, which fails unless the device reports
    // that same code.
    return !stopRequested() && confirmNewFirmware (versionText);
}

bool FirmwareUpgrader::confirmNewFirmware (const juce::String& versionText)
{
    if (firmwareCodeOf (versionText) != detected.firmwareCode)
    {
        lastError = wrongVersionText;
        return false;
    }
    setProgress (1.0);
    return true;
}

// A device left waiting in its bootloader is sent back to whatever firmware it holds; the failure's message
// stays.
void FirmwareUpgrader::recoverDeviceInBootloader()
{
    // Nothing is done when no bootloader connection can be made, and the restart's own result is
    // ignored, so the earlier message stays in lastError.
    if (bootLink.ensureBootConnected() == LinkResult::success)
        restartToNormalFirmware (false, nullptr, false, {});
}

std::uint16_t FirmwareUpgrader::firmwareCodeOf (const juce::String& versionText)
{
    PulzConfig::FirmwareVersion version;
    return version.setFromText (versionText) ? version.code : PulzConfig::invalidFirmwareCode;
}

void FirmwareUpgrader::pause (int milliseconds)
{
    // An injected sleep replaces the thread's wait entirely.
    if (services.sleep)
        services.sleep (milliseconds);
    else
        wait (milliseconds);
}

} // namespace Kestrin
