// The tool's entry point.
#include "app/ApplicationMain.h"

int main (int argc, char* argv[])
{
    return PulzConfig::runApplication (argc, argv);
}
