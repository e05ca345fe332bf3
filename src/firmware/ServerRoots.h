#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// The maker's two servers, the one place that names them. Every address the tool requests is one of these
// roots followed by a fixed path. Tests point them at a loopback server; the program keeps the defaults.
struct ServerRoots
{
    static constexpr const char* defaultFirmwareServer = "https://firmware.kestrin.example/pulz/";
    static constexpr const char* defaultDownloadServer = "https://downloads.kestrin.example/";

    juce::String firmwareServer{defaultFirmwareServer}; // release list, release images, tool services
    juce::String downloadServer{defaultDownloadServer}; // holds the custom firmware folder

    // The roots in use; safe to call from any thread.
    static ServerRoots current();
    static void use (const ServerRoots& roots);
};

} // namespace PulzConfig
