// Reading a Pulz II over the simulated bus: the identity with all saved settings, and a full Load with the
// four custom sounds. Reports the time per read and the USB transfers it took, and stops the run when a read
// needs more transfers than the protocol asks for.

#include "device/ConfigDevice.h"
#include "device/DeviceJobs.h"

#include "UsbSim.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
using namespace PulzConfig;

// Every configuration-link exchange is one OUT and one IN transfer.
constexpr int transfersPerExchange = 2;
// From a closed link: identity, settings page 1, page 11 and the delay query (layout 5), then pages 0 and
// 2 to 10.
constexpr int savedSettingsExchanges = 1 + 1 + 1 + 1 + 10;
// Load: the saved settings, 4 slots of 128 sound chunks, then the closing probe on the link the reads left
// open: a ping, the identity, page 1, page 11 and the delay query.
constexpr int soundExchanges = 4 * 128;
constexpr int closingProbeExchanges = 5;
constexpr int savedSettingsTransfers = savedSettingsExchanges * transfersPerExchange;
constexpr int loadTransfers =
    (savedSettingsExchanges + soundExchanges + closingProbeExchanges) * transfersPerExchange;

void checkTransfers (benchmark::State& state, int used, int limit, const char* what)
{
    if (used > limit)
    {
        std::fprintf (stderr, "%s took %d USB transfers; the protocol needs %d.\n", what, used, limit);
        std::abort();
    }
    state.counters["transfers"] = used;
}

ConfigDevice& freshBus (std::unique_ptr<ConfigDevice>& device)
{
    UsbSim::reset();
    auto spec = UsbSim::pulzII();
    spec.sounds[0].fill (0);
    UsbSim::plugNormal (spec);
    device = std::make_unique<ConfigDevice>();
    return *device;
}

void readSavedSettings (benchmark::State& state)
{
    std::unique_ptr<ConfigDevice> holder;
    auto& device = freshBus (holder);
    int used = 0;
    for (auto _ : state)
    {
        const auto before = UsbSim::counters().transfers;
        DeviceInfo info;
        if (!device.readSavedSettings (info))
        {
            state.SkipWithError ("the read failed");
            break;
        }
        device.closeHandle(); // every read starts from a closed link, as after a poll
        used = UsbSim::counters().transfers - before;
        benchmark::DoNotOptimize (info);
    }
    checkTransfers (state, used, savedSettingsTransfers, "Reading the saved settings");
}

void fullLoad (benchmark::State& state)
{
    std::unique_ptr<ConfigDevice> holder;
    auto& device = freshBus (holder);
    int used = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        DeviceInfo shown;
        device.probeIdentity (shown, true); // the poll before the Load
        const auto before = UsbSim::counters().transfers;
        state.ResumeTiming();

        auto snapshot = loadDevice (device, shown, {});
        if (snapshot.errorText.isNotEmpty())
        {
            state.SkipWithError (snapshot.errorText.toRawUTF8());
            break;
        }
        used = UsbSim::counters().transfers - before;
        benchmark::DoNotOptimize (snapshot);
    }
    checkTransfers (state, used, loadTransfers, "A full Load");
}

BENCHMARK (readSavedSettings)->Unit (benchmark::kMicrosecond);
BENCHMARK (fullLoad)->Unit (benchmark::kMillisecond);
} // namespace
