/*
 * Drives ConfigDevice against the USB simulator to pin down connection generations and the refusal
 * of extra, bootloader and inaccessible devices. It also covers settings layouts, the order and
 * failures of page reads, custom sound reads, and the wait for the same device after a restart. A
 * generation names one connection to one device: it stays while the same device answers, becomes 0
 * when the handle is closed or a sound read fails, and the next poll then gives a larger one.
 * Tests plug, edit or replug simulated devices and arm transfer faults or answer overrides. They
 * then compare sent commands, open handles and getLastError with what is expected.
 */
#include "device/DeviceTestSupport.h"

#include "device/BootloaderDetection.h"

#include <libusb.h>

#include <functional>

using namespace PulzConfig;
using namespace PulzConfig::DeviceTest;

namespace
{
// These are the exact user-facing texts that getLastError is compared with, so any change of
// wording must be made here as well.
const juce::String noDeviceText = "Connect one Pulz in normal mode using USB.";
const juce::String multipleText =
    "Multiple Pulzes connected. Connect only one device at a time to use the tool.";
const juce::String bootloaderText =
    "A Pulz is in bootloader mode. Restart it in normal mode to configure it.";
const juce::String newerText = "This Pulz requires a newer version of the Kestrin Config Tool.";
const juce::String incompatibleText =
    "The Pulz's saved settings are incompatible. Use Upgrade firmware to recover.";
const juce::String delayReadText = "Could not read MIDI Out 2 delay. Reconnect and try again.";
const juce::String restartVerifyText = "Could not verify the same Pulz after restart.";
const juce::String unreadableText =
    "This firmware cannot read stored sounds. Use Upgrade firmware in this tool.";
const juce::String incompleteText =
    "Could not read the complete sound from the Pulz. Reconnect and try again.";
const juce::String intendedText = "Connect the intended Pulz with firmware 6.5 or newer.";

using ConfigDeviceTest = DeviceFixture;

// ---------------------------------------------------------------------------------------------------------
// Connection generation

TEST_F (ConfigDeviceTest, SameDeviceKeepsGenerationWhetherLinkWasClosedOrLeftOpen)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    const auto first = poll();
    EXPECT_NE (first.generation, 0u);
    EXPECT_EQ (first.portPath, "1.4");
    EXPECT_EQ (first.serialNumber, "PZ2-004217");
    // With nothing changed, a second poll keeps the generation.
    EXPECT_EQ (poll().generation, first.generation);

    DeviceInfo open;
    // Probing leaves the link open, and a second probe on that open link still counts as the same
    // connection.
    ASSERT_TRUE (device->probeIdentity (open, false));
    EXPECT_TRUE (device->getConfigLink().isOpen());
    DeviceInfo again;
    ASSERT_TRUE (device->probeIdentity (again, false));
    EXPECT_EQ (again.generation, first.generation);
    device->closeHandle();
}

struct GenerationCase
{
    const char* name;
    std::function<void (UsbSim::DeviceId)> change;
};

TEST_F (ConfigDeviceTest, ChangedDeviceGetsNewGeneration)
{
    // Each case changes one thing the device is recognised by: its port, firmware code, serial
    // number or settings layout.
    const GenerationCase cases[]{
        {"replugged into another port", [] (UsbSim::DeviceId id) { UsbSim::replug (id, 1, {5}); }},
        {"firmware changed", [] (UsbSim::DeviceId id)
         { UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.firmwareCode = 0x0306; }); }},
        {"serial number changed",
         [] (UsbSim::DeviceId id)
         {
             UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.serialNumber = "PZ2-999999"; });
             UsbSim::replug (id, 1, {4});
         }},
        {"settings layout changed", [] (UsbSim::DeviceId id)
         { UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.setLayout (4); }); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Resetting the simulator for each case keeps one case's change out of the next.
        UsbSim::reset();
        const auto id = UsbSim::plugNormal (UsbSim::pulzII());
        const auto before = poll();
        c.change (id);
        const auto after = poll();
        EXPECT_GT (after.generation, before.generation);
        EXPECT_EQ (poll().generation, after.generation); // and stays with it
    }
}

TEST_F (ConfigDeviceTest, ClosingHandleStartsNewGeneration)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    const auto before = poll();
    device->closeHandle();
    // Closing the handle clears the snapshot's generation to 0. The next poll gives a larger one
    // than before, not the old one back.
    EXPECT_EQ (device->getSnapshot().generation, 0u);
    EXPECT_GT (poll().generation, before.generation);
}

// ---------------------------------------------------------------------------------------------------------
// Several devices, bootloader

TEST_F (ConfigDeviceTest, SeveralDevicesAreRefused)
{
    auto second = UsbSim::pulzII();
    // The second device differs in port and serial number, so it cannot be taken for the first.
    second.portNumbers = {6};
    second.serialNumber = "PZ2-000001";

    for (bool secondInBootloader : {false, true})
    {
        SCOPED_TRACE (secondInBootloader ? "normal + bootloader" : "two normal");
        UsbSim::reset();
        UsbSim::plugNormal (UsbSim::pulzII());
        secondInBootloader ? UsbSim::plugBootloader (second) : UsbSim::plugNormal (second);

        DeviceInfo info;
        // Probing refuses the pair, sets multipleDevices and leaves no handle open.
        EXPECT_FALSE (device->probeIdentity (info, false));
        EXPECT_TRUE (info.multipleDevices);
        EXPECT_EQ (device->getLastError(), multipleText);
        EXPECT_FALSE (device->getConfigLink().isOpen());
        EXPECT_EQ (UsbSim::counters().openHandles, 0);

        // refreshSnapshot, which also looks for bootloader devices, refuses the pair in the same
        // way.
        EXPECT_FALSE (device->refreshSnapshot (info, detectBootloaderDevice));
        EXPECT_TRUE (info.multipleDevices);
        EXPECT_EQ (device->getLastError(), multipleText);
    }
}

TEST_F (ConfigDeviceTest, NothingConnected)
{
    DeviceInfo info;
    // With nothing plugged, both calls fail, multipleDevices stays false and the generation is 0.
    EXPECT_FALSE (device->probeIdentity (info, false));
    EXPECT_EQ (device->getLastError(), noDeviceText);
    EXPECT_FALSE (info.multipleDevices);
    EXPECT_FALSE (device->refreshSnapshot (info, detectBootloaderDevice));
    EXPECT_EQ (info.generation, 0u);
}

TEST_F (ConfigDeviceTest, BootloaderAloneIsReportedByPollWithStableGeneration)
{
    UsbSim::plugBootloader (UsbSim::pulzII());

    DeviceInfo info;
    // probeIdentity does not accept a bootloader device. refreshSnapshot with
    // detectBootloaderDevice succeeds, fills in the identity and clears the error.
    EXPECT_FALSE (device->probeIdentity (info, false));
    EXPECT_FALSE (info.multipleDevices);
    EXPECT_EQ (device->getLastError(), bootloaderText);

    ASSERT_TRUE (device->refreshSnapshot (info, detectBootloaderDevice)) << device->getLastError();
    EXPECT_TRUE (info.notInNormalMode);
    EXPECT_TRUE (info.inBootloader);
    EXPECT_FALSE (info.legacyMidi);
    EXPECT_EQ (info.deviceType, 16);
    EXPECT_EQ (info.firmwareCode, 0x0305);
    EXPECT_EQ (info.serialNumber, "PZ2-004217");
    EXPECT_EQ (info.portPath, "1.4");
    EXPECT_NE (info.generation, 0u);
    // The bootloader device is reported but is not editable.
    EXPECT_FALSE (info.isEditable());
    EXPECT_EQ (device->getLastError(), "");

    DeviceInfo next;
    // A second refresh keeps the generation and, like the first, leaves no handle open.
    ASSERT_TRUE (device->refreshSnapshot (next, detectBootloaderDevice));
    EXPECT_EQ (next.generation, info.generation);
    EXPECT_EQ (UsbSim::counters().openHandles, 0);
}

TEST_F (ConfigDeviceTest, DeviceLeavingBootloaderForNormalModeGetsNewGeneration)
{
    const auto id = UsbSim::plugBootloader (UsbSim::pulzII());
    DeviceInfo inBootloader;
    ASSERT_TRUE (device->refreshSnapshot (inBootloader, detectBootloaderDevice));

    UsbSim::unplug (id);
    UsbSim::plugNormal (UsbSim::pulzII());
    DeviceInfo normal;
    ASSERT_TRUE (device->refreshSnapshot (normal, detectBootloaderDevice));
    EXPECT_FALSE (normal.notInNormalMode);
    // The same device coming back in normal mode counts as a new connection.
    EXPECT_NE (normal.generation, inBootloader.generation);
}

TEST_F (ConfigDeviceTest, DeviceThisUserMayNotOpenIsReportedAsSuchUntilAccessIsGranted)
{
    struct Case
    {
        const char* name;
        UsbSim::UsbId deniedId;
        std::function<UsbSim::DeviceId (const UsbSim::DeviceSpec&)> plug;
    };
    const Case cases[]{
        {"normal mode", UsbSim::pulzNormalId, UsbSim::plugNormal},
        {"bootloader", UsbSim::pulzBootloaderId, UsbSim::plugBootloader},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UsbSim::reset();
        UsbSim::denyOpen (c.deniedId);
        UsbSim::denyOpen (UsbSim::quartavelNormalId); // nothing of that id is plugged: no effect
        c.plug (UsbSim::pulzII());

        DeviceInfo info;
        // Denied access fails the refresh with accessDenied set, generation 0 and the access text
        // rather than the no-device text, and no handle is left open.
        EXPECT_FALSE (device->refreshSnapshot (info, detectBootloaderDevice));
        EXPECT_TRUE (info.accessDenied);
        EXPECT_FALSE (info.multipleDevices);
        EXPECT_EQ (info.generation, 0u);
        EXPECT_EQ (device->getLastError(), DeviceInfo::accessDeniedText);
        EXPECT_EQ (UsbSim::counters().openHandles, 0);

        // Once access is granted again, the same refresh succeeds without a replug.
        UsbSim::denyOpen (c.deniedId, false);
        EXPECT_TRUE (device->refreshSnapshot (info, detectBootloaderDevice)) << device->getLastError();
        EXPECT_FALSE (info.accessDenied);
        EXPECT_NE (info.generation, 0u);
    }
}

TEST_F (ConfigDeviceTest, DeviceFoundButUnusableIsNotTakenForMissingAccess)
{
    auto spec = UsbSim::pulzII();
    spec.usableInterface = false; // listed with a known id, yet nothing to open
    UsbSim::plugNormal (spec);

    DeviceInfo info;
    // A device that cannot be opened for another reason reads as not connected, so accessDenied is
    // kept for refused permission.
    EXPECT_FALSE (device->refreshSnapshot (info, detectBootloaderDevice));
    EXPECT_FALSE (info.accessDenied);
    EXPECT_EQ (device->getLastError(), noDeviceText);
}

// ---------------------------------------------------------------------------------------------------------
// Settings layouts

struct LayoutCase
{
    // probeText is the error expected after probeIdentity and readText the one after
    // readSavedSettings. readResult is what readSavedSettings returns, and editable is what its
    // result reports.
    std::uint8_t layout;
    juce::String probeText;
    bool readResult;
    juce::String readText;
    bool editable;
};

TEST_F (ConfigDeviceTest, SettingsLayouts)
{
    // Layouts 4 and 5 are editable and 7 is refused as newer. 3 and 255 read through but are
    // reported incompatible and not editable.
    const LayoutCase cases[]{
        {3, incompatibleText, true, "", false},
        {4, "", true, "", true},
        {5, "", true, "", true},
        {7, newerText, false, newerText, false},
        {255, incompatibleText, true, "", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.layout);
        UsbSim::reset();
        auto spec = UsbSim::pulzII();
        spec.setLayout (c.layout);
        spec.setOut2Delay (-25);
        UsbSim::plugNormal (spec);

        DeviceInfo probed;
        // Probing returns true for every layout and reports problems only through getLastError.
        // The delay is read only for layout 5, so the stored -25 shows there and 0 elsewhere.
        EXPECT_TRUE (device->probeIdentity (probed, true));
        EXPECT_EQ (device->getLastError(), c.probeText);
        EXPECT_EQ (probed.image.layout(), c.layout);
        EXPECT_EQ (probed.delaySupported, c.layout == 5);
        EXPECT_EQ (probed.out2Delay, c.layout == 5 ? -25 : 0);

        UsbSim::clearTranscript();
        DeviceInfo read;
        EXPECT_EQ (device->readSavedSettings (read), c.readResult);
        EXPECT_EQ (device->getLastError(), c.readText);
        EXPECT_EQ (read.isEditable(), c.editable);
        EXPECT_EQ (read.image.layout(), c.layout);
        if (c.readResult)
        {
            EXPECT_EQ (read.image, imageOf (spec));
        }
        else
        {
            EXPECT_EQ (countSent (0x40), 0) << "no further page is read";
        }
        // The handle is closed for each case, so the next case starts from a closed link.
        device->closeHandle();
    }
}

TEST_F (ConfigDeviceTest, ReadSavedSettingsReadsEveryPageOnce)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    DeviceInfo info;
    ASSERT_TRUE (device->readSavedSettings (info));
    // The order is identity, page 1, page 11 and the delay query, then pages 0 and 2 to 10, each
    // page read once.
    EXPECT_EQ (sentCommands(), (std::vector<std::uint32_t>{0x20, 0x140, 0xB40, 0x71, 0x040, 0x240, 0x340,
                                                           0x440, 0x540, 0x640, 0x740, 0x840, 0x940, 0xA40}));
    EXPECT_TRUE (device->getConfigLink().isOpen()); // left open for the next job
    device->closeHandle();
}

struct DelayPageCase
{
    std::int16_t stored;
    std::int32_t read;
};

TEST_F (ConfigDeviceTest, DelayPageOutsideRangeReadsAsZero)
{
    // Stored values from -999 to 999 read as given. -1000 and 1000 read as 0 with no read error.
    const DelayPageCase cases[]{
        {(std::int16_t)0xFC18, 0}, // -1000
        {(std::int16_t)0xFC19, -999}, {999, 999}, {1000, 0}, {0, 0},
    };
    const auto id = UsbSim::plugNormal (UsbSim::pulzII());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The same plugged device is edited for each case, and the poll after each edit must show
        // the new value.
        UsbSim::editDevice (id, [&] (UsbSim::DeviceSpec& s) { s.setOut2Delay (c.stored); });
        const auto info = poll();
        EXPECT_EQ (info.out2Delay, c.read);
        EXPECT_TRUE (info.delaySupported);
        EXPECT_FALSE (info.readError);
    }
}

TEST_F (ConfigDeviceTest, DelayQueryAnsweredOtherwiseMeansNoDelaySupport)
{
    // A device that answers the delay query in another way has no delay support but stays
    // editable, unlike the failed query below.
    auto spec = UsbSim::pulzII();
    spec.delaySupported = false;
    UsbSim::plugNormal (spec);
    const auto info = poll();
    EXPECT_FALSE (info.delaySupported);
    EXPECT_FALSE (info.readError);
    EXPECT_TRUE (info.isEditable());
}

TEST_F (ConfigDeviceTest, FailedDelayQueryOnLinkIsReadError)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    // identity, page 1, page 11, then the delay query's answer times out
    UsbSim::failTransfer (8, UsbSim::TransferFault::timeout);
    DeviceInfo info;
    // Probing still returns true. The failed query shows as readError and makes the device
    // uneditable.
    EXPECT_TRUE (device->probeIdentity (info, true));
    EXPECT_TRUE (info.readError);
    EXPECT_FALSE (info.isEditable());
    EXPECT_EQ (device->getLastError(), delayReadText);
}

struct ReadFailureCase
{
    const char* name;
    int failingTransfer; // counted from the start of the read on a closed link
    bool probeResult;
    juce::String text;
    bool newGeneration; // the next poll no longer takes it for the device it saw before
};

TEST_F (ConfigDeviceTest, ReadFailuresCloseTheLinkAndSayWhy)
{
    // Losing the identity answer fails the probe itself. Losing page 1 or page 11 fails after the
    // probe, and losing a later page fails the read. Every case closes the link, and only the page
    // 11 loss, where only the delay went unread, keeps the generation.
    const ReadFailureCase cases[]{
        {"identity answer lost", 2, false, "Could not read the Pulz identity over USB.", true},
        // the layout byte then reads as 0: a changed layout
        {"page 1 answer lost", 4, true, "Could not check the Pulz's saved settings. Reconnect and try again.",
         true},
        {"page 11 answer lost", 6, true, delayReadText, false},
        {"page 4 answer lost", 18, false, "Could not read the saved settings.", true},
    };
    UsbSim::plugNormal (UsbSim::pulzII());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = poll();
        UsbSim::failTransfer (c.failingTransfer, UsbSim::TransferFault::timeout);
        DeviceInfo info;
        EXPECT_FALSE (device->readSavedSettings (info));
        EXPECT_EQ (device->getLastError(), c.text);
        EXPECT_FALSE (device->getConfigLink().isOpen());
        if (c.probeResult)
        {
            EXPECT_TRUE (info.readError);
            EXPECT_FALSE (info.isEditable());
        }
        EXPECT_EQ (poll().generation != before.generation, c.newGeneration);
    }
}

TEST_F (ConfigDeviceTest, PageOneFailureClearsLayout)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    UsbSim::failTransfer (4, UsbSim::TransferFault::timeout);
    DeviceInfo info;
    EXPECT_TRUE (device->probeIdentity (info, true));
    EXPECT_TRUE (info.readError);
    // With page 1's answer lost, the layout reads as 0 and the delay is not treated as supported.
    EXPECT_EQ (info.image.layout(), 0);
    EXPECT_FALSE (info.delaySupported);
}

TEST_F (ConfigDeviceTest, InterfaceHeldElsewhereIsNotOpened)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    // Another link claims the interface first, so ConfigDevice must report no device rather than
    // open a second handle.
    UsbLink other (true);
    ASSERT_TRUE (other.ensureConnected());

    DeviceInfo info;
    EXPECT_FALSE (device->probeIdentity (info, false));
    EXPECT_EQ (device->getLastError(), noDeviceText);
    EXPECT_EQ (UsbSim::counters().openHandles, 1); // only the other link's
}

TEST_F (ConfigDeviceTest, BootloaderHeldElsewhereIsATransferError)
{
    UsbSim::plugBootloader (UsbSim::pulzII());
    UsbLink holder;
    ASSERT_EQ (holder.ensureBootConnected(), LinkResult::success);
    UsbLink second;
    EXPECT_EQ (second.ensureBootConnected(), LinkResult::transferError);
    // libusb's busy error is passed through as the second link's last error.
    EXPECT_EQ (second.getLastError(), LIBUSB_ERROR_BUSY);
    EXPECT_EQ (UsbSim::counters().openHandles, 1);
}

// ---------------------------------------------------------------------------------------------------------
// Custom sounds

class SoundReadTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        id = UsbSim::plugNormal (UsbSim::pulzII());
        // Reading the saved settings first gives the shown snapshot, whose generation the sound
        // reads must match.
        ASSERT_TRUE (device->readSavedSettings (shown));
    }

    juce::String read (int slot, SoundSlot& out, CancelCheck cancel = {})
    {
        // Clearing the transcript makes sentCommands count only this read's requests.
        UsbSim::clearTranscript();
        return device->readCustomSound (shown, slot, out, cancel);
    }

    UsbSim::DeviceId id = 0;
    DeviceInfo shown;
};

struct SoundStatusCase
{
    const char* name;
    UsbSim::SoundSamples samples;
    SoundSlotStatus status;
};

TEST_F (SoundReadTest, SlotStatusComesFromTheSamples)
{
    UsbSim::SoundSamples erased{};
    // Filling with -1 gives the all-0xFF pattern of an erased slot.
    erased.fill (-1);
    const SoundStatusCase cases[]{
        {"all 0xFF bytes", erased, SoundSlotStatus::empty},
        {"all zero", UsbSim::SoundSamples{}, SoundSlotStatus::silent},
        {"custom", rampSamples (11), SoundSlotStatus::custom},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Slot 3 is read from sounds[2], since slot numbers start at 1.
        UsbSim::editDevice (id, [&] (UsbSim::DeviceSpec& s) { s.sounds[2] = c.samples; });
        SoundSlot slot;
        EXPECT_EQ (read (3, slot), "");
        EXPECT_EQ (slot.status, c.status);
        EXPECT_TRUE (std::equal (slot.samples.begin(), slot.samples.end(), c.samples.begin()));
        // A read sends 128 chunk requests, numbered 0 to 127. The last request has the slot in the
        // second byte and chunk 127 in the third: 0x60 + 0x300 + 0x7F0000.
        EXPECT_EQ (sentCommands().size(), 128u);
        EXPECT_EQ (sentCommands().back(), 0x60u + 3 * 0x100 + 127 * 0x10000);
    }
}

TEST_F (SoundReadTest, FirmwareThatCannotReadSounds)
{
    // An answer of 32 to the first chunk request marks firmware that cannot read sounds. After one
    // command the slot is unsupported, while the link stays open and the generation is unchanged.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.soundChunkAnswer = 32; });
    SoundSlot slot;
    EXPECT_EQ (read (1, slot), unreadableText);
    EXPECT_EQ (slot.status, SoundSlotStatus::unsupported);
    EXPECT_EQ (sentCommands().size(), 1u);
    EXPECT_TRUE (device->getConfigLink().isOpen());
    EXPECT_EQ (device->getSnapshot().generation, shown.generation);
    device->closeHandle();
}

TEST_F (SoundReadTest, RefusedChunkFailsTheSlotAndTheNextProbeStartsNewGeneration)
{
    // Chunk 40 of slot 2 is refused, so chunks 0 to 40 are sent, 41 commands in all. The refusal
    // closes the link and zeroes the generation, and the next poll gives a larger one.
    UsbSim::overrideAnswer (0x60u + 2 * 0x100 + 40 * 0x10000, 17, 1);
    SoundSlot slot;
    EXPECT_EQ (read (2, slot), incompleteText);
    EXPECT_EQ (slot.status, SoundSlotStatus::readFailed);
    EXPECT_EQ (sentCommands().size(), 41u);
    EXPECT_FALSE (device->getConfigLink().isOpen());
    EXPECT_EQ (device->getSnapshot().generation, 0u);
    EXPECT_GT (poll().generation, shown.generation);
}

TEST_F (SoundReadTest, LostLinkFailsTheSlot)
{
    // Transfer 20 unplugs the device, and no handle is left open afterwards.
    UsbSim::failTransfer (20, UsbSim::TransferFault::unplug);
    SoundSlot slot;
    EXPECT_EQ (read (4, slot), incompleteText);
    EXPECT_EQ (slot.status, SoundSlotStatus::readFailed);
    EXPECT_EQ (UsbSim::counters().openHandles, 0);
}

TEST_F (SoundReadTest, CancelStopsBeforeTheNextChunk)
{
    int checks = 0;
    SoundSlot slot;
    // The check runs before each chunk and turns true on its fourth call, so three chunks are sent
    // and the slot stays notRead.
    EXPECT_EQ (read (1, slot, [&checks] { return ++checks > 3; }), "Sound read cancelled.");
    EXPECT_EQ (slot.status, SoundSlotStatus::notRead);
    EXPECT_EQ (sentCommands().size(), 3u);
    device->closeHandle();
}

TEST_F (SoundReadTest, OtherGenerationOrSlotIsRefusedWithoutTransfer)
{
    auto other = shown;
    other.generation += 1;
    SoundSlot slot;
    // This first read succeeds, so the notRead status afterwards shows that a refused read resets
    // the slot.
    EXPECT_EQ (read (1, slot), "");
    EXPECT_EQ (device->readCustomSound (other, 1, slot, {}), intendedText);
    EXPECT_EQ (slot.status, SoundSlotStatus::notRead);
    UsbSim::clearTranscript();
    // Slots 0 and 5 lie outside 1 to 4 and are refused with no USB traffic.
    EXPECT_EQ (device->readCustomSound (shown, 0, slot, {}), intendedText);
    EXPECT_EQ (device->readCustomSound (shown, 5, slot, {}), intendedText);
    EXPECT_TRUE (UsbSim::transcript().empty());
    device->closeHandle();
}

// ---------------------------------------------------------------------------------------------------------
// Restart and the wait for the same device

class RestartTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        auto spec = UsbSim::pulzII();
        // A reenumeration delay makes the device come back only after some waiting. requestRestart
        // closes the link and zeroes the generation before any test waits.
        spec.reenumerationDelay = 3;
        id = UsbSim::plugNormal (spec);
        ASSERT_TRUE (device->readSavedSettings (shown));
        ASSERT_TRUE (device->requestRestart());
        EXPECT_EQ (device->getSnapshot().generation, 0u);
        EXPECT_FALSE (device->getConfigLink().isOpen());
    }

    UsbSim::DeviceId id = 0;
    DeviceInfo shown;
};

TEST_F (RestartTest, SameDeviceComesBack)
{
    // The wait sleeps 200 ms between tries, more than once but fewer than restartWaitTries times.
    // The device is enumerated a second time and gets a new generation.
    EXPECT_TRUE (device->waitForSameDevice (shown));
    EXPECT_GT (sleeps, 1);
    EXPECT_LT (sleeps, ConfigDevice::restartWaitTries);
    EXPECT_EQ (lastSleepMs, 200);
    EXPECT_GT (device->getSnapshot().generation, shown.generation);
    EXPECT_EQ (UsbSim::device (id).enumerations, 2);
    device->closeHandle();
}

TEST_F (RestartTest, AnotherSerialIsNotTheSameDevice)
{
    // With a new serial number the returning device is not the one shown. The wait fails early
    // because a device answered, not because it ran out of tries.
    UsbSim::editDevice (id, [] (UsbSim::DeviceSpec& s) { s.serialNumber = "PZ2-777777"; });
    EXPECT_FALSE (device->waitForSameDevice (shown));
    EXPECT_EQ (device->getLastError(), restartVerifyText);
    EXPECT_EQ (device->getSnapshot().generation, 0u);
    EXPECT_FALSE (device->getConfigLink().isOpen());
    EXPECT_LT (sleeps, ConfigDevice::restartWaitTries); // a successful read ends the wait
}

TEST_F (RestartTest, DeviceThatNeverReturns)
{
    // With the device gone, the wait uses every try before failing.
    UsbSim::unplug (id);
    EXPECT_FALSE (device->waitForSameDevice (shown));
    EXPECT_EQ (sleeps, ConfigDevice::restartWaitTries);
    EXPECT_EQ (device->getLastError(), restartVerifyText);
    EXPECT_EQ (device->getSnapshot().generation, 0u);
}

TEST_F (ConfigDeviceTest, WithoutSerialTheSamePortProvesTheSameDevice)
{
    // Without a serial number, only the port can match the device after a restart: the same port
    // passes and a moved one fails.
    auto spec = UsbSim::pulzII();
    spec.serialNumber.clear();
    const auto id = UsbSim::plugNormal (spec);

    for (bool movedPort : {false, true})
    {
        SCOPED_TRACE (movedPort ? "moved" : "same port");
        DeviceInfo shown;
        ASSERT_TRUE (device->readSavedSettings (shown));
        EXPECT_EQ (shown.serialNumber, "");
        ASSERT_TRUE (device->requestRestart());
        if (movedPort)
            UsbSim::replug (id, 1, {9});
        EXPECT_EQ (device->waitForSameDevice (shown), !movedPort);
    }
    device->closeHandle();
}

TEST_F (ConfigDeviceTest, RestartIsNotSentToDeviceThatIsNotEditable)
{
    auto spec = UsbSim::pulzII();
    // Layout 7 is refused as newer, so requestRestart must fail without sending a command and must
    // leave the link closed.
    spec.setLayout (7);
    UsbSim::plugNormal (spec);
    DeviceInfo info;
    ASSERT_TRUE (device->probeIdentity (info, false));
    UsbSim::clearTranscript();
    EXPECT_FALSE (device->requestRestart());
    EXPECT_TRUE (UsbSim::transcript().empty());
    EXPECT_FALSE (device->getConfigLink().isOpen());
}

} // namespace
