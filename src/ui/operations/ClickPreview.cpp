#include "ui/MainComponent.h"

namespace PulzConfig
{
namespace
{
static constexpr int previewInputChannels = 0;
static constexpr int previewOutputChannels = 2;
// No read-ahead: the whole click is in memory.
static constexpr int previewReadAheadSamples = 0;

const juce::String audioUnavailableTitle = "Audio output unavailable";
// The device manager reports no error when the system simply has no output device.
const juce::String noOutputDeviceText = "No audio output device was found.";
} // namespace

void MainComponent::startPreview()
{
    if (displayedSound == nullptr)
        return;

    // Every preview opens the output afresh (the stop closes it), so a changed default device is picked up on
    // the next press.
    stopPreview();

    const auto error =
        audioDeviceManager.initialise (previewInputChannels, previewOutputChannels, nullptr, true);
    if (audioDeviceManager.getCurrentAudioDevice() == nullptr || error.isNotEmpty())
    {
        showMessage (audioUnavailableTitle, error.isNotEmpty() ? error : noOutputDeviceText);
        return;
    }
    audioSourcePlayer.setSource (&audioTransport);
    audioDeviceManager.addAudioCallback (&audioSourcePlayer);
    previewAudioOpen = true;

    previewSource = makePreviewSource (*displayedSound);
    // The transport resamples from the device's click rate to whatever rate the output runs at, so the click
    // lasts as long as on the device.
    audioTransport.setSource (previewSource.get(), previewReadAheadSamples, nullptr,
                              Kestrin::AudioClickProcessor::clickSampleRate, previewOutputChannels);
    audioTransport.start();
}

void MainComponent::stopPreview()
{
    if (audioTransport.isPlaying())
        audioTransport.stop();

    // Detached under the transport's lock before it is destroyed, so the audio thread never reads it after.
    audioTransport.setSource (nullptr);
    previewSource = nullptr;

    if (!previewAudioOpen)
        return;

    audioDeviceManager.removeAudioCallback (&audioSourcePlayer);
    audioSourcePlayer.setSource (nullptr);
    audioDeviceManager.closeAudioDevice();
    previewAudioOpen = false;
}

} // namespace PulzConfig
