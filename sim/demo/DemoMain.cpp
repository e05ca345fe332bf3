// The tool over the simulated USB bus with one Pulz II plugged in, so that the real window can be opened and
// looked at without hardware. Not the product: it is never installed.
#include "app/ApplicationMain.h"

#include <UsbSim.h>

namespace
{
// Plugged before the application starts, so the first device poll finds it.
const struct DemoBus
{
    DemoBus() { UsbSim::plugNormal (UsbSim::pulzII()); }
} demoBus;
} // namespace

int main (int argc, char* argv[])
{
    return PulzConfig::runApplication (argc, argv);
}
