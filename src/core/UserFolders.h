#pragma once

#include <juce_core/juce_core.h>

namespace PulzConfig
{

// The per-user folders where the tool keeps its files. On Linux they follow the XDG base directories: a
// variable that is unset, empty or not an absolute path counts as unset. Elsewhere the system's own.

// $XDG_CONFIG_HOME, else ~/.config (Linux); the application-data folder elsewhere. Preferences and recovery
// backups live in its folder kestrinFolderName.
juce::File userConfigFolder();
static constexpr const char* kestrinFolderName = "Kestrin";

// $XDG_CACHE_HOME, else ~/.cache.
juce::File userCacheFolder();

// $XDG_RUNTIME_DIR: private to the user's session; File() when unset.
juce::File userRuntimeFolder();

// The user's Documents folder when it exists, else the home folder: where file choosers start.
juce::File documentsOrHomeFolder();

} // namespace PulzConfig
