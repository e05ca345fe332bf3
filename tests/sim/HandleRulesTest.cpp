/*
 * Tests the rules the simulator applies to device handles. These cover interface claims shared
 * between handles, kernel-driver binding of the MIDI interfaces, setting a configuration while
 * something holds an interface, claiming before transfers, answers after an unplug, and the
 * accounting of double closes, stale handles and handles that survive a reset. Handles opened
 * through the fixture are closed in TearDown unless closeHandle already closed them.
 */
#include "sim/SimFixture.h"

#include <functional>

namespace
{

using HandleRulesTest = SimFixture;

TEST_F (HandleRulesTest, AnInterfaceClaimedByOneHandleIsBusyForAnother)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    libusb_device_handle* first = openDevice (UsbSim::pulzNormalId);
    libusb_device_handle* second = openDevice (UsbSim::pulzNormalId);

    EXPECT_EQ (libusb_claim_interface (first, UsbSim::configInterface), LIBUSB_SUCCESS);
    // A claim held by another handle of the same device is busy; the owner claiming again still
    // succeeds.
    EXPECT_EQ (libusb_claim_interface (second, UsbSim::configInterface), LIBUSB_ERROR_BUSY);
    EXPECT_EQ (libusb_claim_interface (first, UsbSim::configInterface), LIBUSB_SUCCESS);
    // Releasing a claim the handle does not own reports not-found and leaves the owner's claim in
    // place.
    EXPECT_EQ (libusb_release_interface (second, UsbSim::configInterface), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ (libusb_claim_interface (first, 5), LIBUSB_ERROR_NOT_FOUND);

    closeHandle (first); // closing gives up the claim
    EXPECT_EQ (libusb_claim_interface (second, UsbSim::configInterface), LIBUSB_SUCCESS);
    // Counts the two successful claims by first plus the one by second after the close; busy and
    // not-found attempts are not counted.
    EXPECT_EQ (UsbSim::counters().claims, 3); // a repeated claim by the owner succeeds too
}

TEST_F (HandleRulesTest, MidiInterfacesMustBeTakenFromTheirDriverFirst)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    libusb_device_handle* handle = openDevice (UsbSim::pulzNormalId);

    // The MIDI streaming interface starts bound to a kernel driver, which makes claiming it busy
    // until that driver is detached.
    EXPECT_EQ (libusb_kernel_driver_active (handle, UsbSim::midiStreamingInterface), 1);
    EXPECT_EQ (libusb_kernel_driver_active (handle, UsbSim::configInterface), 0);
    EXPECT_EQ (libusb_claim_interface (handle, UsbSim::midiStreamingInterface), LIBUSB_ERROR_BUSY);
    EXPECT_EQ (libusb_detach_kernel_driver (handle, UsbSim::midiStreamingInterface), LIBUSB_SUCCESS);
    // Detaching where no driver is bound reports not-found.
    EXPECT_EQ (libusb_detach_kernel_driver (handle, UsbSim::configInterface), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ (libusb_claim_interface (handle, UsbSim::midiStreamingInterface), LIBUSB_SUCCESS);

    // With auto-detach on, the MIDI control interface can be claimed without an explicit detach.
    EXPECT_EQ (libusb_set_auto_detach_kernel_driver (handle, 1), LIBUSB_SUCCESS);
    EXPECT_EQ (libusb_claim_interface (handle, UsbSim::midiControlInterface), LIBUSB_SUCCESS);
}

TEST_F (HandleRulesTest, ConfigurationCannotBeSetWhileAnInterfaceIsClaimedOrBound)
{
    UsbSim::plugBootloader (UsbSim::pulzII());
    libusb_device_handle* handle = openDevice (UsbSim::pulzBootloaderId);
    ASSERT_EQ (libusb_claim_interface (handle, UsbSim::bootInterface), LIBUSB_SUCCESS);
    // A claimed interface blocks a configuration change; once released, the same value is
    // accepted, and value 2 does not exist.
    EXPECT_EQ (libusb_set_configuration (handle, UsbSim::configurationValue), LIBUSB_ERROR_BUSY);
    ASSERT_EQ (libusb_release_interface (handle, UsbSim::bootInterface), LIBUSB_SUCCESS);
    EXPECT_EQ (libusb_set_configuration (handle, UsbSim::configurationValue), LIBUSB_SUCCESS);
    EXPECT_EQ (libusb_set_configuration (handle, 2), LIBUSB_ERROR_NOT_FOUND);
    int configuration = 0;
    EXPECT_EQ (libusb_get_configuration (handle, &configuration), LIBUSB_SUCCESS);
    EXPECT_EQ (configuration, UsbSim::configurationValue);

    UsbSim::plugNormal (UsbSim::pulzII());
    libusb_device_handle* normal = openDevice (UsbSim::pulzNormalId);
    // This handle claims nothing, yet the bound driver on the normal device still blocks the
    // change.
    EXPECT_EQ (libusb_set_configuration (normal, UsbSim::configurationValue),
               LIBUSB_ERROR_BUSY); // MIDI driver
}

TEST_F (HandleRulesTest, TransfersNeedTheInterfaceClaimedByTheSameHandle)
{
    const UsbSim::DeviceId id = UsbSim::plugNormal (UsbSim::pulzII());
    libusb_device_handle* handle = openDevice (UsbSim::pulzNormalId);
    // Without a claim on this handle the OUT is rejected as not-found, and the device stays
    // plugged.
    EXPECT_EQ (exchange (handle, words ({0x30}), 4).outResult, LIBUSB_ERROR_NOT_FOUND);
    EXPECT_TRUE (UsbSim::device (id).present);
}

TEST_F (HandleRulesTest, EveryCallOnAnUnpluggedDeviceAnswersNoDevice)
{
    const UsbSim::DeviceId id = UsbSim::plugNormal (UsbSim::pulzII());
    libusb_device* device = findDevice (UsbSim::pulzNormalId);
    libusb_device_handle* handle = openConfigLink();
    UsbSim::unplug (id);

    unsigned char buffer[64] = {};
    int moved = 0;
    int configuration = 0;
    // Name and call pairs let each failure message name the call; the lambdas capture by reference
    // so they run on the now-unplugged handle and device.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"claim", [&] { return libusb_claim_interface (handle, UsbSim::configInterface); }},
        {"release", [&] { return libusb_release_interface (handle, UsbSim::configInterface); }},
        {"set configuration", [&] { return libusb_set_configuration (handle, 1); }},
        {"get configuration", [&] { return libusb_get_configuration (handle, &configuration); }},
        {"bulk out", [&] { return libusb_bulk_transfer (handle, 0x03, buffer, 4, &moved, 1000); }},
        {"bulk in", [&] { return libusb_bulk_transfer (handle, 0x83, buffer, 4, &moved, 1000); }},
        {"clear halt", [&] { return libusb_clear_halt (handle, 0x83); }},
        {"reset", [&] { return libusb_reset_device (handle); }},
        {"kernel driver", [&] { return libusb_kernel_driver_active (handle, 1); }},
        {"serial", [&] { return libusb_get_string_descriptor_ascii (handle, 3, buffer, 64); }},
        {"open",
         [&]
         {
             libusb_device_handle* again = nullptr;
             // Opening the old device object fails too, so no handle is made here.
             return libusb_open (device, &again);
         }},
    };
    for (const auto& call : calls)
        EXPECT_EQ (call.second(), LIBUSB_ERROR_NO_DEVICE) << call.first;

    closeHandle (handle);
    libusb_unref_device (device);
    const UsbSim::Counters counters = UsbSim::counters();
    // Closing a handle on an unplugged device still counts as a valid close.
    EXPECT_EQ (counters.closes, 1);
    EXPECT_EQ (counters.openHandles, 0);
    EXPECT_EQ (counters.deviceRefsHeld, 0);
}

TEST_F (HandleRulesTest, CloseIsValidExactlyOnceAndLeaksShowInTheCount)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    libusb_device_handle* kept = openDevice (UsbSim::pulzNormalId);
    libusb_device_handle* closed = openDevice (UsbSim::pulzNormalId);
    EXPECT_EQ (UsbSim::openHandleCount(), 2);

    // closeHandle removes it from the fixture's set, so the extra libusb_close below is the only
    // second close and TearDown won't make a third.
    closeHandle (closed);
    libusb_close (closed);
    // Calls on a closed handle answer invalid-param or null and are counted as stale uses: the
    // claim and get_device make 2.
    EXPECT_EQ (libusb_claim_interface (closed, UsbSim::configInterface), LIBUSB_ERROR_INVALID_PARAM);
    EXPECT_EQ (libusb_get_device (closed), nullptr);

    const UsbSim::Counters counters = UsbSim::counters();
    EXPECT_EQ (counters.opens, 2);
    EXPECT_EQ (counters.closes, 1);
    // The repeated close is counted apart from stale uses.
    EXPECT_EQ (counters.invalidCloses, 1);
    EXPECT_EQ (counters.staleHandleUses, 2);
    // Only kept remains open, and TearDown closes it.
    EXPECT_EQ (counters.openHandles, 1);
    EXPECT_NE (kept, nullptr);
}

TEST_F (HandleRulesTest, ResetForgetsHandlesOfEarlierTestsButTheyStaySafeToClose)
{
    UsbSim::plugNormal (UsbSim::pulzII());
    libusb_device_handle* earlier = openConfigLink();
    // Reset forgets the open handle, so the count drops to 0 while the pointer is still held by
    // the test.
    UsbSim::reset();
    EXPECT_EQ (UsbSim::openHandleCount(), 0);
    // A handle from before a reset answers no-device, not invalid-param, and closing it is not an
    // invalid close.
    EXPECT_EQ (libusb_claim_interface (earlier, UsbSim::configInterface), LIBUSB_ERROR_NO_DEVICE);
    closeHandle (earlier);
    EXPECT_EQ (UsbSim::counters().invalidCloses, 0);
}

} // namespace
