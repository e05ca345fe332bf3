/*
 * Tests the check for the newest released firmware that the main component runs after it finds a
 * device. The tests cover what the header and the latest-firmware button show for a newer release,
 * a failed request, an empty list, a bootloader device and a result that arrives for a device that
 * is gone. The fixture's firmwareListReply and firmwareError decide what the check receives, and
 * firmwareRequests counts how often it asked. startWith plugs a simulated device, creates the
 * component and then waits for the poll, the busy work and the check, in that order.
 */
#include "MainComponentTestAccess.h"

#include <gtest/gtest.h>

using namespace PulzConfig;

namespace
{
// A 64-character hash, "ab" repeated 32 times, shared by every listed version.
const juce::String hash = juce::String::repeatedString ("ab", 32);

class LatestFirmwareCheckTest : public ::testing::Test, public MainComponentFixture
{
protected:
    // Starts with the given device plugged and waits until its first poll and check are handled.
    void startWith (const UsbSim::DeviceSpec& spec, bool bootloader = false)
    {
        // The id is kept so a test can unplug this device later.
        id = bootloader ? UsbSim::plugBootloader (spec) : UsbSim::plugNormal (spec);
        create();
        ASSERT_TRUE (finishPoll());
        ASSERT_TRUE (finishBusy());
        settleCheck();
    }

    // Waits for the check to stop running, then pumps once more so that a result posted as it
    // finishes is also handled.
    void settleCheck()
    {
        TestSupport::pumpUntil ([this] { return ! main->isLatestCheckRunning(); });
        TestSupport::pump();
    }

    UsbSim::DeviceId id = 0;
};

TEST_F (LatestFirmwareCheckTest, ANewerReleaseIsOfferedOnTheHeaderAndTheButton)
{
    // After the "FWLIST:" prefix the reply lists version:hash pairs separated by ';'. Here 6.7 is
    // newer than the connected device's firmware, so it is offered.
    firmwareListReply = "FWLIST:6.7:" + hash + ";6.5:" + hash;
    startWith (UsbSim::pulzII());

    EXPECT_EQ (firmwareRequests, 1);
    EXPECT_EQ (access->headerLabel().getText(), "Firmware 6.7 is available. Use Upgrade firmware.");
    EXPECT_EQ (access->latestFirmwareButton().getButtonText(), "Update to latest firmware 6.7");
    EXPECT_TRUE (access->upgradeButton().isVisible());

    // Two more polls of the same connection must not start a second request.
    ASSERT_TRUE (pollAgain());
    ASSERT_TRUE (pollAgain());
    settleCheck();
    EXPECT_EQ (firmwareRequests, 1) << "one check per connection";
}

TEST_F (LatestFirmwareCheckTest, AFailedCheckShowsItsReasonAndRemembersNothing)
{
    firmwareError = "Cannot access the firmware server from this tool. Check your internet connection and try again.";
    startWith (UsbSim::pulzII());

    EXPECT_EQ (access->headerLabel().getText(), firmwareError);
    // A failed check puts its error in the header and leaves the button at its default text, with
    // no version remembered.
    EXPECT_EQ (access->latestFirmwareButton().getButtonText(), "Check for latest firmware");
}

TEST_F (LatestFirmwareCheckTest, AnEmptyListIsShownAsTheReason)
{
    // A reply with the prefix and no entries counts as a reason to show, not as success.
    firmwareListReply = "FWLIST:";
    startWith (UsbSim::pulzII());
    EXPECT_EQ (access->headerLabel().getText(),
               "There seems to be no firmware available for your device Pulz II - please contact support");
    EXPECT_EQ (access->latestFirmwareButton().getButtonText(), "Check for latest firmware");
}

TEST_F (LatestFirmwareCheckTest, ABootloaderGetsNoHintButSeesTheError)
{
    // Even with a reply that offers 6.7, a bootloader device gets no update hint; only the error
    // text reaches the header.
    firmwareListReply = "FWLIST:6.7:" + hash;
    firmwareError = "Cannot access the firmware server from this tool. Check your internet connection and try again.";
    startWith (UsbSim::pulzII(), true);
    EXPECT_EQ (access->headerLabel().getText(), firmwareError);
}

struct LayoutCase
{
    // Layout byte written into the simulated device, and the number of firmware requests expected
    // for it.
    std::uint8_t layout;
    int requests;
};

class LatestFirmwareLayouts : public LatestFirmwareCheckTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (LatestFirmwareLayouts, OnlyANewerLayoutSkipsTheCheck)
{
    auto spec = UsbSim::pulzII();
    spec.setLayout (GetParam().layout);
    startWith (spec);
    EXPECT_EQ (firmwareRequests, GetParam().requests);
}

// Layouts 5 and 255 still check once; layout 7 makes no request at all.
INSTANTIATE_TEST_SUITE_P (Layouts, LatestFirmwareLayouts,
                          ::testing::Values (LayoutCase { 5, 1 }, LayoutCase { 7, 0 }, LayoutCase { 255, 1 }));

TEST_F (LatestFirmwareCheckTest, AResultForADeviceThatWentIsDropped)
{
    startWith (UsbSim::pulzII());
    UsbSim::unplug (id);
    ASSERT_TRUE (pollAgain());
    // A late result is delivered by hand after the device was unplugged and polled away; the
    // button and the header must stay as they were for no device.
    main->onLatestFirmware (16, FirmwareVersion (0x0307), {});
    EXPECT_EQ (access->latestFirmwareButton().getButtonText(), "Check for latest firmware");
    EXPECT_TRUE (access->headerLabel().getText().isEmpty());
}

} // namespace
