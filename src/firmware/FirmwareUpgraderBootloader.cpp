// The upgrader's work with the device's bootloader: getting there, the verify and flash passes over the
// loaded image, and the way back to the normal firmware.
#include "firmware/FirmwareUpgrader.h"

#include "firmware/FirmwareImageFormat.h"

namespace Kestrin
{
namespace
{
using PulzConfig::LinkResult;
namespace ImageFormat = PulzConfig::FirmwareImageFormat;

// Fractions of the progress bar; each pass starts again at 0. The bootloader wait and the restart
// wait both build on bootloaderReachedProgress: the restart wait runs from 0.1 toward 0.99, e.g.
// its last try (29 of 30) shows 0.1 + 0.89 × 29 / 30 ≈ 0.96.
constexpr double bootloaderReachedProgress = 0.1;
// Bootloader tries 0 to 4 show 0, 0.02 … 0.08; from try 5 on, 0.02 × 5 reaches 0.1, so the bar
// stays put until the bootloader answers.
constexpr double bootloaderTryProgressStep = 0.02;
constexpr double restartWaitProgressSpan = 0.89;
constexpr double ivSentProgress = 0.05;
constexpr double versionErasedProgress = 0.1;
// During flashing, pages fill 0.1 to 0.85 in two half steps per page, e.g. with 4 pages, page 1
// shows 0.1 + 0.75 × 3 / 8 = 0.38125 after staging and 0.475 after programming; empty-page erasing
// then jumps to 0.9.
constexpr double pagesProgressSpan = 0.75;
constexpr double pagesErasedProgress = 0.9;
// Verify progress is 0.1 + 0.9 × (record + 1) / pageCount, e.g. 3 pages give 0.4, 0.7 and 1.0.
constexpr double verifyProgressSpan = 0.9;

const juce::String notAcknowledgedText = "Failed to communicate with the device over USB, please try again";
const juce::String noBootloaderText = "Failed to connect to the device in bootloader mode, is your device "
                                      "showing 'rdy' or has a green light on?";
const juce::String corruptBootloaderText =
    "It seems the bootloader of your device is corrupt, please contact support";

// The text for a page whose CRC the device rejects during the verify pass.
juce::String invalidImageText (const juce::String& versionText)
{
    return "The firmware '" + versionText + "' seems to be invalid, please try again and contact support";
}

std::uint32_t imageWord (const juce::MemoryBlock& image, std::size_t offset)
{
    return ImageFormat::readWord (image, offset);
}
} // namespace

// A device already detected in its bootloader skips the request and wait. Otherwise it detects the
// device again in bootloader mode only. A type from the bootloader that differs from the one seen
// in normal mode is reported as a corrupt bootloader.
bool FirmwareUpgrader::connectBootloader()
{
    setProgress (0.0);
    if (detected.mode == ConnectionMode::bootloader)
        return true;
    if (!requestBootloader() || !waitForBootloader())
        return false;

    // Kept before detectDevice, which resets detected.deviceType to 0 first.
    const auto rememberedType = detected.deviceType;
    if (!detectDevice (true))
        return false;
    if (detected.deviceType != rememberedType)
    {
        lastError = corruptBootloaderText;
        return false;
    }
    if (stopRequested())
        return false;
    setProgress (bootloaderReachedProgress);
    return true;
}

// Over MIDI only, the request goes out unanswered, so it counts as done; the bootloader wait that
// follows finds out whether it worked.
bool FirmwareUpgrader::requestBootloader()
{
    if (detected.mode == ConnectionMode::midiOnly)
    {
        midi.restartToBootloader();
        return true;
    }
    const bool acknowledged = configLink->requestBootloader();
    configLink->close(); // acknowledged or not, this connection is of no further use
    if (!acknowledged)
        lastError = notAcknowledgedText;
    return acknowledged;
}

// Each try pauses first, so the first look comes 200 ms after the request; 30 tries give the
// device about 6 s. Only notConnected means "keep waiting"; any other failure ends the wait at
// once, with the transfer-error text.
bool FirmwareUpgrader::waitForBootloader()
{
    for (int attempt = 0; attempt < connectionTries; ++attempt)
    {
        pause (connectionTryIntervalMs);
        if (stopRequested())
            return false;
        const auto tryProgress = bootloaderTryProgressStep * attempt;
        if (tryProgress < bootloaderReachedProgress)
            setProgress (tryProgress);

        const auto result = bootLink.ensureBootConnected();
        if (result == LinkResult::success)
            return true;
        if (result != LinkResult::notConnected)
        {
            lastError = BootloaderSteps::transferErrorText (bootLink, LinkResult::transferError);
            return false;
        }
    }
    lastError = noBootloaderText;
    return false;
}

// result, when given, ends as success unless the restart command itself fails, in which case it
// holds that step's result; a failed wait for the normal firmware does not change it. The call is
// true only when the restart was accepted and the device came back.
bool FirmwareUpgrader::restartToNormalFirmware (bool setsProgress, LinkResult* result, bool sendsStatistics,
                                                const juce::String& versionText)
{
    if (setsProgress)
        setProgress (0.0);
    if (result != nullptr)
        *result = LinkResult::success;

    const bool restarted = bootSteps.restartToNormalFirmware();
    if (!restarted && result != nullptr)
        *result = bootSteps.getLastResult();
    // The image is written either way; the report says so even when the restart command got no answer.
    if (sendsStatistics)
        services.sendStatistics (static_cast<std::uint16_t> (detected.deviceType), detected.firmwareCode,
                                 versionText);
    return restarted && waitForNormalFirmware (setsProgress);
}

// The restarted firmware shows itself first through its MIDI ports; then it is identified on its
// configuration link or, failing that, over System Exclusive.
bool FirmwareUpgrader::waitForNormalFirmware (bool setsProgress)
{
    // The first try that opens MIDI ports ends the loop: its identification result is the answer,
    // and no further tries follow even if identification fails.
    for (int attempt = 0; attempt < connectionTries; ++attempt)
    {
        if (setsProgress)
            setProgress (bootloaderReachedProgress + restartWaitProgressSpan * attempt / connectionTries);
        pause (connectionTryIntervalMs);
        if (stopRequested())
            return false;
        if (midi.open())
            return connectViaUsb() || connectViaMidi();
    }
    return false;
}

// Nothing is programmed: every page is staged and its CRC compared by the device. The loaded image has at
// least one page: the image check refuses one without.
bool FirmwareUpgrader::verifyImageOnDevice (const juce::String& versionText)
{
    if (!connectBootloader())
        return false;
    // currentPage tells the catalog which record is in work. A status of 0 already carries
    // stagePage's error text. Any status other than a CRC mismatch lets the loop go on.
    for (int record = 0; record < catalog.pageCount; ++record)
    {
        if (stopRequested())
            return false;
        catalog.currentPage = record;
        const auto status = stagePage (record);
        if (status == 0)
            return false;
        if (status == BootloaderSteps::statusCrcMismatch)
        {
            lastError = invalidImageText (versionText);
            return false;
        }
        setProgress (bootloaderReachedProgress + verifyProgressSpan * (record + 1) / catalog.pageCount);
    }
    setProgress (1.0);
    return true;
}

// The steps run in a fixed order: initialisation vector, erase the firmware version, program every
// page, erase the pages the image leaves out, then write the version. A failure anywhere after the
// erase leaves the device with its version erased.
bool FirmwareUpgrader::flashImage (const juce::String& versionText)
{
    setProgress (0.0);
    // The four vector words sit 4 bytes apart from ivOffset.
    std::array<std::uint32_t, 4> vector{};
    for (std::size_t i = 0; i < vector.size(); ++i)
        vector[i] = imageWord (catalog.imageBytes, ImageFormat::ivOffset + 4 * i);
    if (!bootSteps.sendInitialisationVector (vector))
        return failStep();
    if (stopRequested())
        return false;
    setProgress (ivSentProgress);

    if (!bootSteps.eraseFirmwareVersion())
        return failStep();
    if (stopRequested())
        return false;
    setProgress (versionErasedProgress);

    // flashPage sets its own error text, so no failStep here.
    for (int record = 0; record < catalog.pageCount; ++record)
        if (!flashPage (record, catalog.pageCount))
            return false;
    if (!eraseEmptyPages())
        return false;

    if (!bootSteps.writeFirmwareVersion (firmwareCodeOf (versionText)))
        return failStep();
    // A stop by now leaves a written device, but the run ends here, so the pass reports failure.
    if (stopRequested())
        return false;
    setProgress (1.0);
    return true;
}

// A page whose CRC the device rejects is staged once more. A second mismatch gets the CRC text
// with the link's support info. A status of 0 keeps stagePage's text. Only a match goes on to
// programming.
bool FirmwareUpgrader::flashPage (int record, int recordCount)
{
    catalog.currentPage = record;
    auto status = stagePage (record);
    if (status == BootloaderSteps::statusCrcMismatch)
        status = stagePage (record);
    if (status == BootloaderSteps::statusCrcMismatch)
        lastError =
            "An error occured while writing the firmware (invalid CRC), please try again (support info: " +
            bootLink.supportInfo() + ")";
    if (status != BootloaderSteps::statusCrcMatch || stopRequested())
        return false;
    setProgress (versionErasedProgress + pagesProgressSpan * (2 * record + 1) / (2.0 * recordCount));

    // The record's page word from the image is what programPage is given.
    const auto pageWord =
        imageWord (catalog.imageBytes, ImageFormat::pageWordOffset (static_cast<std::size_t> (record)));
    if (!bootSteps.programPage (pageWord))
        return failStep();
    if (stopRequested())
        return false;
    setProgress (versionErasedProgress + pagesProgressSpan * (record + 1) / recordCount);
    return true;
}

// Each page that pagesNotInImage yields is erased. The bar sits at 0.9 from the first erase on;
// with no such page it stays at 0.85.
bool FirmwareUpgrader::eraseEmptyPages()
{
    for (const auto page : PulzConfig::pagesNotInImage (catalog))
    {
        if (!bootSteps.eraseEmptyPage (static_cast<std::uint32_t> (page)))
            return failStep();
        if (stopRequested())
            return false;
        setProgress (pagesErasedProgress);
    }
    return true;
}

// Stages one page record: 0xC7 or 0xD7 as the device answered, or 0 with the error text set.
std::uint32_t FirmwareUpgrader::stagePage (int record)
{
    const auto at = static_cast<std::size_t> (record);
    BootloaderSteps::PageWords words{};
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = imageWord (catalog.imageBytes, ImageFormat::pageDataOffset (at) + 4 * i);
    const auto expectedCrc = imageWord (catalog.imageBytes, ImageFormat::pageCrcOffset (at));

    juce::String stagingError;
    const auto status = bootSteps.sendPageAndCheckCrc (words, expectedCrc, stagingError);
    if (status == 0)
        lastError = stagingError;
    return status;
}

// Copies the bootloader step's error text and returns false, so callers can end with "return
// failStep();" or "|| failStep()".
bool FirmwareUpgrader::failStep()
{
    lastError = bootSteps.lastErrorText();
    return false;
}

} // namespace Kestrin
