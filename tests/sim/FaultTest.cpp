/*
 * Tests the simulator's transfer fault injection, its transcript of bulk transfers, its transfer
 * counters and its per-id refusal of opens. FaultTest plugs one normal device in SetUp and opens a
 * configuration link on it, the configured device's handle with the configuration interface
 * claimed. It keeps them in id and link for the tests. failTransfer arms a fault on the n-th
 * transfer counted from the moment it is armed. Tests that call UsbSim::reset drop that device and
 * plug their own.
 */
#include "sim/SimFixture.h"

namespace
{

class FaultTest : public SimFixture
{
protected:
    // The base SetUp must run first, so the bus is reset and the default context exists before
    // plugging.
    void SetUp() override
    {
        SimFixture::SetUp();
        id = UsbSim::plugNormal (UsbSim::pulzII());
        link = openConfigLink();
        // A fatal failure here skips the test body, so tests can rely on link being open.
        ASSERT_NE (link, nullptr);
    }

    UsbSim::DeviceId id = 0;
    // Opened through the fixture, so TearDown closes it if a test does not.
    libusb_device_handle* link = nullptr;
};

TEST_F (FaultTest, ArmedTransferFailsAsChosenAndCountsFromWhenItWasArmed)
{
    struct Case
    {
        const char* name;
        UsbSim::TransferFault fault;
        int inResult;
        std::size_t inBytes;
        bool presentAfter;
    };
    const Case cases[] = {
        {"unplug", UsbSim::TransferFault::unplug, LIBUSB_ERROR_NO_DEVICE, 0, false},
        {"timeout", UsbSim::TransferFault::timeout, LIBUSB_ERROR_TIMEOUT, 0, true},
        {"short", UsbSim::TransferFault::shortTransfer, LIBUSB_SUCCESS, 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset removes SetUp's device, so each case plugs and opens its own.
        UsbSim::reset();
        id = UsbSim::plugNormal (UsbSim::pulzII());
        link = openConfigLink();
        // This warm-up exchange makes two transfers before arming, showing that the fault count
        // starts at arming and not at zero.
        exchange (link, words ({0x10}), 4);
        // From here the next exchange is transfers 1 and 2; the hit exchange's OUT is 3 and its IN
        // is 4.
        UsbSim::failTransfer (4, c.fault); // the IN of the second exchange from now

        EXPECT_EQ (exchange (link, words ({0x10}), 4).inResult, LIBUSB_SUCCESS);
        const Exchange hit = exchange (link, words ({0x20}), 8);
        EXPECT_EQ (hit.outResult, LIBUSB_SUCCESS);
        EXPECT_EQ (hit.inResult, c.inResult);
        EXPECT_EQ (hit.answer.size(), c.inBytes);
        EXPECT_EQ (UsbSim::device (id).present, c.presentAfter);

        const Exchange after = exchange (link, words ({0x10}), 4);
        EXPECT_EQ (after.outResult, c.presentAfter ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE);
        // 8 = 2 warm-up + 2 + the hit pair + the final pair. After an unplug the total is 6,
        // because the final OUT to a missing device adds none.
        EXPECT_EQ (UsbSim::counters().transfers, c.presentAfter ? 8 : 6);
        closeHandle (link);
    }
}

// Transfer 1 is the OUT itself, so the command arrives cut short. The OUT still reports success
// and the device still answers, with words({17}).
TEST_F (FaultTest, ShortOutTransferDeliversATruncatedCommand)
{
    UsbSim::failTransfer (1, UsbSim::TransferFault::shortTransfer);
    const Exchange answer = exchange (link, words ({0x20}), 8);
    EXPECT_EQ (answer.outResult, LIBUSB_SUCCESS);
    EXPECT_EQ (answer.answer, words ({17}));
    EXPECT_EQ (UsbSim::transcript().front().bytes.size(), 2u);
}

TEST_F (FaultTest, TranscriptRecordsEveryTransferWithWhatMoved)
{
    // The extra IN below has no answer pending, so it times out with no bytes; together with the
    // exchange that makes three records.
    exchange (link, words ({0x10}), 4);
    unsigned char buffer[4] = {};
    int moved = 0;
    EXPECT_EQ (libusb_bulk_transfer (link, UsbSim::configInEndpoint, buffer, 4, &moved, 1000),
               LIBUSB_ERROR_TIMEOUT);

    const std::vector<UsbSim::TransferRecord> records = UsbSim::transcript();
    ASSERT_EQ (records.size(), 3u);
    EXPECT_EQ (records[0].device, id);
    EXPECT_FALSE (records[0].isIn());
    EXPECT_EQ (records[0].endpoint, UsbSim::configOutEndpoint);
    EXPECT_EQ (records[0].word(), 0x10u);
    EXPECT_TRUE (records[1].isIn());
    EXPECT_EQ (records[1].bytes, words ({16}));
    EXPECT_EQ (records[1].result, LIBUSB_SUCCESS);
    EXPECT_TRUE (records[2].bytes.empty());
    EXPECT_EQ (records[2].result, LIBUSB_ERROR_TIMEOUT);

    // Clearing the transcript leaves the transfer counter alone.
    UsbSim::clearTranscript();
    EXPECT_TRUE (UsbSim::transcript().empty());
    EXPECT_EQ (UsbSim::counters().transfers, 3);
}

TEST_F (FaultTest, AnswerLongerThanTheBufferOverflows)
{
    // The answer to this command is longer than the 4-byte buffer; the call reports overflow, yet
    // the first 4 bytes still arrive.
    const Exchange identity = exchange (link, words ({0x20}), 4);
    EXPECT_EQ (identity.inResult, LIBUSB_ERROR_OVERFLOW);
    EXPECT_EQ (identity.answer, words ({16}));
}

TEST_F (FaultTest, DeviceWithoutUsableInterfaceCannotCarryTheLink)
{
    UsbSim::DeviceSpec spec = UsbSim::pulzII();
    spec.usableInterface = false;
    // Reset drops the device SetUp plugged, so only this spec is on the bus.
    UsbSim::reset();
    UsbSim::plugNormal (spec);
    libusb_device_handle* handle = openDevice (UsbSim::pulzNormalId);
    ASSERT_EQ (libusb_claim_interface (handle, UsbSim::configInterface), LIBUSB_SUCCESS);
    // Claiming succeeds, but the claimed interface offers no OUT endpoint for the exchange, so the
    // first transfer is not found.
    EXPECT_EQ (exchange (handle, words ({0x10}), 4).outResult, LIBUSB_ERROR_NOT_FOUND);
}

} // namespace

TEST_F (FaultTest, DeniedIdRefusesOpensUntilGrantedAndOnlyForThatId)
{
    // Opens and closes at once and drops the reference, so probing leaves no handle or reference
    // behind; an absent device gives not-found.
    const auto openResult = [] (UsbSim::UsbId usbId) -> int
    {
        libusb_device* device = findDevice (usbId);
        if (device == nullptr)
            return LIBUSB_ERROR_NOT_FOUND;
        libusb_device_handle* handle = nullptr;
        const int result = libusb_open (device, &handle);
        if (result == LIBUSB_SUCCESS)
            libusb_close (handle);
        libusb_unref_device (device);
        return result;
    };
    // A second device with another id shows that the denial applies only to the denied id.
    UsbSim::plugBootloader (UsbSim::quartavel());

    UsbSim::denyOpen (UsbSim::pulzNormalId);
    EXPECT_EQ (openResult (UsbSim::pulzNormalId), LIBUSB_ERROR_ACCESS);
    EXPECT_EQ (openResult (UsbSim::quartavelBootloaderId), LIBUSB_SUCCESS);
    EXPECT_EQ (exchange (link, words ({0x10}), 4).word(), 16u) << "a handle opened before stays usable";

    // Passing false grants opens again.
    UsbSim::denyOpen (UsbSim::pulzNormalId, false);
    EXPECT_EQ (openResult (UsbSim::pulzNormalId), LIBUSB_SUCCESS);
}
