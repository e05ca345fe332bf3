#pragma once

#include "TestSupport.h"

#include "core/DeviceInfo.h"
#include "device/ConfigDevice.h"

#include "UsbSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace PulzConfig::DeviceTest
{

static constexpr std::uint8_t configOut = UsbSim::configOutEndpoint;

// The first word of every OUT transfer to the configuration endpoint since the transcript was cleared.
inline std::vector<std::uint32_t> sentCommands()
{
    std::vector<std::uint32_t> words;
    for (const auto& record : UsbSim::transcript())
        if (record.endpoint == configOut)
            words.push_back (record.word());
    return words;
}

inline int countSent (std::uint32_t word)
{
    const auto words = sentCommands();
    return (int)std::count (words.begin(), words.end(), word);
}

// The settings pages written (command 0x50 + n * 0x100), in the order they were sent.
inline std::vector<int> writtenPages()
{
    std::vector<int> pages;
    for (auto word : sentCommands())
        if ((word & 0xFF) == 0x50 && (word >> 16) == 0)
            pages.push_back ((int)(word >> 8 & 0xFF));
    return pages;
}

inline bool anySoundChunkSent()
{
    const auto words = sentCommands();
    return std::any_of (words.begin(), words.end(), [] (std::uint32_t w) { return (w & 0xFF) == 0x60; });
}

inline SettingsImage imageOf (const UsbSim::DeviceSpec& spec)
{
    SettingsImage image;
    std::copy (spec.image.begin(), spec.image.end(), image.bytes.begin());
    return image;
}

inline SettingsImage storedImage (UsbSim::DeviceId id)
{
    return imageOf (UsbSim::device (id).stored);
}

// A slot pattern that is neither empty nor silent.
inline UsbSim::SoundSamples rampSamples (int seed)
{
    UsbSim::SoundSamples samples{};
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (std::int16_t) ((int)i * 7 - 9000 + seed);
    return samples;
}

inline SoundSlot slotWith (const UsbSim::SoundSamples& samples, SoundSlotStatus status)
{
    SoundSlot slot;
    std::copy (samples.begin(), samples.end(), slot.samples.begin());
    slot.status = status;
    return slot;
}

// A fresh bus and one ConfigDevice whose waits between restart tries are counted instead of slept.
class DeviceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbSim::reset();
        device = std::make_unique<ConfigDevice>();
        device->setSleeper (
            [this] (int ms)
            {
                ++sleeps;
                lastSleepMs = ms;
            });
    }

    void TearDown() override
    {
        device.reset();
        const auto counters = UsbSim::counters();
        EXPECT_EQ (counters.openHandles, 0);
        EXPECT_EQ (counters.invalidCloses, 0);
        EXPECT_EQ (counters.staleHandleUses, 0);
        EXPECT_EQ (counters.deviceListsHeld, 0);
        EXPECT_EQ (counters.configDescriptorsHeld, 0);
    }

    // The device as the poll shows it: probed, link closed.
    DeviceInfo poll()
    {
        DeviceInfo info;
        EXPECT_TRUE (device->probeIdentity (info, true)) << device->getLastError();
        return info;
    }

    std::unique_ptr<ConfigDevice> device;
    int sleeps = 0;
    int lastSleepMs = 0;
};

} // namespace PulzConfig::DeviceTest
