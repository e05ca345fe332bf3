#pragma once

namespace PulzConfig
{

// Runs the tool's application until it quits and returns the process's exit status. Without a display it
// prints one line saying so and returns 1: JUCE's GUI set-up would crash the program instead of failing.
int runApplication (int argc, char* argv[]);

} // namespace PulzConfig
