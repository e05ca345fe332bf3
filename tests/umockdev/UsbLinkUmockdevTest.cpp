// UsbLink over the system libusb inside an umockdev test bed. ctest starts each scenario under umockdev-run
// with the device descriptions and the scripted conversation of data/ (see tests/CMakeLists.txt), so the
// libusb calls themselves are proven: device matching on the descriptors the Linux backend reads from sysfs,
// configuration selection, and bulk transfers on the right endpoints with the right bytes. A transfer whose
// endpoint, length or OUT bytes differ from the script is refused by umockdev and fails in libusb.

#include "device/Crc32Words.h"
#include "device/UsbLink.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace PulzConfig;

namespace
{
// umockdev-run exports the test bed's root; without it libusb would see the machine's real buses.
bool insideTestBed()
{
    return std::getenv ("UMOCKDEV_DIR") != nullptr;
}

constexpr const char* outsideTestBed = "runs only under umockdev-run, as ctest starts it";

std::array<std::uint32_t, 4> pageWords (const std::array<std::uint8_t, UsbLink::pageBytes>& bytes)
{
    std::array<std::uint32_t, 4> words{};
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (std::uint32_t)bytes[4 * i] | (std::uint32_t)bytes[4 * i + 1] << 8 |
                   (std::uint32_t)bytes[4 * i + 2] << 16 | (std::uint32_t)bytes[4 * i + 3] << 24;
    return words;
}
} // namespace

// Test bed: kestrin-normal.umockdev (bus 1 port 4: MIDI streaming interface 0 with bulk 0x01/0x81, vendor
// interface 1 with bulk 0x03/0x83) and other-devices.umockdev (a device from the table whose vendor
// interface has interrupt endpoints, and a device outside the table with a perfect vendor interface).
// Conversation: config-link.ioctl.
TEST (ConfigLinkUmockdev, FindsTheVendorInterfaceAndExchangesIdentityAndPages)
{
    if (!insideTestBed())
        GTEST_SKIP() << outsideTestBed;
    UsbLink link (true);
    ASSERT_FALSE (link.isDisabled()) << "libusb_init: " << link.getLastError();

    ASSERT_TRUE (link.ensureConnected()) << "libusb error " << link.getLastError();
    EXPECT_TRUE (link.isOpen());
    EXPECT_EQ (link.getCandidateCount(), 2) << "the metronome and the table device with interrupt endpoints";
    EXPECT_EQ (link.getMatchCount(), 1) << "only the metronome offers bulk 0x03/0x83 on a vendor interface";
    EXPECT_EQ (link.portPath(), "1.4");

    std::uint16_t firmwareCode = 0;
    std::uint32_t deviceType = 0;
    ASSERT_TRUE (link.readIdentity (firmwareCode, deviceType)) << "libusb error " << link.getLastError();
    EXPECT_EQ (deviceType, 16u);
    EXPECT_EQ (firmwareCode, 0x0305);

    const std::array<std::uint8_t, UsbLink::pageBytes> storedPage6{
        0x21, 0x00, 0x78, 0x00, 0x04, 0x01, 0x00, 0x02, 0x10, 0x00, 0xFF, 0x7F, 0x80, 0x00, 0x03, 0x5A};
    std::array<std::uint8_t, UsbLink::pageBytes> page6{};
    ASSERT_TRUE (link.readPage (6, page6.data())) << "libusb error " << link.getLastError();
    EXPECT_EQ (page6, storedPage6);

    // The script holds the CRC the device expects; it must be the one crc32Words gives.
    const std::array<std::uint8_t, UsbLink::pageBytes> page2{0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0,
                                                             0x00, 0x5E, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F};
    const auto words2 = pageWords (page2);
    ASSERT_EQ (crc32Words (words2.data(), words2.size()), 0xA25E6FCDu);
    auto answer = PageWriteAnswer::notSavedAlt;
    ASSERT_TRUE (link.writePage (2, page2.data(), answer)) << "libusb error " << link.getLastError();
    EXPECT_EQ (answer, PageWriteAnswer::written);

    const std::array<std::uint8_t, UsbLink::pageBytes> zeroPage{};
    answer = PageWriteAnswer::written;
    ASSERT_TRUE (link.writePage (3, zeroPage.data(), answer)) << "libusb error " << link.getLastError();
    EXPECT_EQ (answer, PageWriteAnswer::crcRejected);
    EXPECT_TRUE (link.isOpen());

    // An open link searches again and pings instead of reopening.
    ASSERT_TRUE (link.ensureConnected()) << "libusb error " << link.getLastError();
    EXPECT_EQ (link.getLastError(), 0);
    EXPECT_EQ (link.getCandidateCount(), 2);
    EXPECT_EQ (link.getMatchCount(), 1);
    EXPECT_EQ (link.portPath(), "1.4");

    // A ping that is not acknowledged closes the link, and this link does not reopen by itself.
    EXPECT_FALSE (link.ensureConnected());
    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (link.portPath(), "") << "the handle was closed";
    EXPECT_FALSE (link.readIdentity (firmwareCode, deviceType));
}

// Test bed: kestrin-bootloader.umockdev (bus 1 port 2, configuration 1 active, vendor interface 0 with bulk
// 0x01/0x81) next to kestrin-normal.umockdev, whose interface 0 is not of vendor class. Conversation:
// bootloader-link.ioctl. umockdev refuses USBDEVFS_SETCONFIGURATION, so this also proves that no
// configuration change is asked for while configuration 1 is active.
TEST (BootLinkUmockdev, OpensInterfaceZeroAndAnswersQueries)
{
    if (!insideTestBed())
        GTEST_SKIP() << outsideTestBed;
    auto link = std::make_unique<UsbLink>();
    ASSERT_FALSE (link->isDisabled()) << "libusb_init: " << link->getLastError();

    ASSERT_EQ (link->ensureBootConnected(), LinkResult::success) << "libusb error " << link->getLastError();
    EXPECT_TRUE (link->isOpen());
    EXPECT_EQ (link->getCandidateCount(), 2) << "the bootloader and the metronome in normal mode";
    EXPECT_EQ (link->getMatchCount(), 1) << "only the bootloader offers bulk 0x01/0x81 on vendor interface 0";
    EXPECT_EQ (link->portPath(), "1.2");

    std::uint16_t deviceType = 0;
    ASSERT_EQ (link->query (0x10, deviceType), LinkResult::success)
        << "libusb error " << link->getLastError();
    EXPECT_EQ (deviceType, 16);

    std::uint16_t firmwareCode = 0;
    ASSERT_EQ (link->query (0x11, firmwareCode), LinkResult::success)
        << "libusb error " << link->getLastError();
    EXPECT_EQ (firmwareCode, 0x0305);

    // An open link is checked with the type query and stays open.
    ASSERT_EQ (link->ensureBootConnected(), LinkResult::success) << "libusb error " << link->getLastError();
    EXPECT_TRUE (link->isOpen());
    EXPECT_EQ (link->getMatchCount(), 1);

    std::uint32_t status = 0;
    ASSERT_EQ (link->sendCommand (0x01, status), LinkResult::success)
        << "libusb error " << link->getLastError();
    EXPECT_EQ (status, 0xC0u);
    EXPECT_EQ (link->supportInfo(), " C=0x1 R=0xc0");
}

// Test bed: kestrin-bootloader-config2.umockdev, a bootloader whose active configuration is 2. The link
// must ask for configuration 1; umockdev cannot replay that request and refuses it (libusb reports
// LIBUSB_ERROR_OTHER), which the link must pass on without keeping anything open. A link that skipped the
// selection would connect. Conversation: bootloader-config2.ioctl (no transfer).
TEST (BootLinkUmockdev, AsksForConfigurationOneWhenAnotherIsActive)
{
    if (!insideTestBed())
        GTEST_SKIP() << outsideTestBed;
    auto link = std::make_unique<UsbLink>();
    ASSERT_FALSE (link->isDisabled()) << "libusb_init: " << link->getLastError();

    EXPECT_EQ (link->ensureBootConnected(), LinkResult::transferError);
    EXPECT_EQ (link->getLastError(), LIBUSB_ERROR_OTHER);
    EXPECT_EQ (link->getMatchCount(), 1);
    EXPECT_FALSE (link->isOpen());
    EXPECT_EQ (link->portPath(), "") << "the handle was closed again";

    std::uint16_t value = 0;
    EXPECT_EQ (link->query (0x10, value), LinkResult::notConnected);
}
