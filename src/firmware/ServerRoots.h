#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// The maker's two servers, the one place that names them and bounds how long any request to them may take.
// Every address the tool requests is one of these roots followed by a fixed path. Tests point them at a
// loopback server and shorten the deadlines; the program keeps the defaults.
struct ServerRoots
{
    static constexpr const char* defaultFirmwareServer = "https://firmware.kestrin.example/pulz/";
    static constexpr const char* defaultDownloadServer = "https://downloads.kestrin.example/";

    // A whole request (connecting, sending, redirects and reading the body) ends by its deadline, whatever
    // the server does. A list or firmware download may take minutes: a 4 MiB image over a 7 KB/s link
    // still arrives. The statistics report and the tool version check carry a few bytes each way, so theirs
    // ends a few seconds beyond their 5000 ms connection time-out.
    static constexpr int defaultDownloadDeadlineMs = 10 * 60 * 1000;
    static constexpr int defaultShortRequestDeadlineMs = 8000;
    // The statistics report's reply is dropped; no more than this of it is read before the stream closes.
    static constexpr int statisticsReplyMaxBytes = 4096;

    juce::String firmwareServer{defaultFirmwareServer};        // release list, release images, tool services
    juce::String downloadServer{defaultDownloadServer};        // holds the custom firmware folder
    int downloadDeadlineMs{defaultDownloadDeadlineMs};         // every httpFetch
    int shortRequestDeadlineMs{defaultShortRequestDeadlineMs}; // statistics report, tool version check

    // The roots in use; safe to call from any thread.
    static ServerRoots current();
    static void use (const ServerRoots& roots);
};

} // namespace PulzConfig
