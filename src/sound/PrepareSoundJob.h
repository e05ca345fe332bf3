#pragma once

#include "device/ConfigWorker.h"
#include "sound/AudioClickProcessor.h"

#include <functional>
#include <memory>

namespace PulzConfig
{

// What the custom-sound page asks for: the file, whether a needed trim was confirmed, and the four options.
struct PrepareSoundRequest
{
    juce::File file;
    bool trimConfirmed = false;
    Kestrin::ClickOptions options;
};

// The outcome of one preparation, handed to the message thread.
struct PreparedSoundResult
{
    juce::File file;
    // Always present; all zero and not ok when the file was not processed.
    std::shared_ptr<const Kestrin::AudioClickProcessor> processor;
    // Empty on success and when an unconfirmed trim skipped processing; else the processor's error.
    juce::String error;
    // The file is longer than one click.
    bool needsTrim = false;
    bool trimConfirmed = false;
};

// Receives the result on the message thread. The window's handler holds its own SafePointer and does nothing
// once the window is gone.
using PreparedSoundHandler = std::function<void (const PreparedSoundResult&)>;

// Decides whether the file must be trimmed to fit one click and processes it unless a needed trim is
// unconfirmed. Opens the file twice: once for the trim test, once to process it. Never throws.
PreparedSoundResult prepareSound (const PrepareSoundRequest& request);

// The worker job around prepareSound: it leaves the device alone and posts exactly one result with
// juce::MessageManager::callAsync.
ConfigJob prepareSoundJob (PrepareSoundRequest request, PreparedSoundHandler onMessageThread);

} // namespace PulzConfig
