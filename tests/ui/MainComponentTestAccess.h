#pragma once

#include "firmware/MidiPorts.h"
#include "support/GuiTestSupport.h"
#include "ui/MainComponent.h"

#include <UsbSim.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace PulzConfig
{

// Reaches the main component's private state, as the window's own code does.
class MainComponentTestAccess
{
public:
    explicit MainComponentTestAccess (MainComponent& c) : main (c) {}

    void tick() { main.timerCallback(); }
    // Stops the real 200 ms timer, so that no poll comes between an operation's end and the test's checks.
    void stopTimer() { main.stopTimer(); }
    double lastPollStart() const { return main.lastPollStartMs; }
    void setBusy (bool b) { main.busy = b; }
    SoundTransfer& soundTransfer() { return main.soundTransfer; }
    void setSoundProcessing (bool b) { main.soundProcessing = b; }
    void setPresetFormEdited (bool b) { main.presetFormEdited = b; }
    void setStatusText (const juce::String& text) { main.statusText = text; }
    void setConnected (const DeviceInfo& d) { main.connectedDevice = d; }
    void setDraftDelay (const DelayRequest& d) { main.draftDelay = d; }
    SoundSlots& draftSounds() { return main.draftSounds; }
    bool autoLoadArmed() const { return main.firstConnectAutoLoad; }
    juce::Label& pendingLabel() { return main.pendingLabel; }
    juce::Label& statusLabel() { return main.statusLabel; }
    juce::Label& deviceLabel() { return main.deviceLabel; }
    juce::Label& headerLabel() { return main.headerLabel; }
    juce::Label& connectedDeviceText() { return main.connectedDeviceText; }
    juce::Label& delayRowLabel() { return main.delayRowLabel; }
    juce::Slider& delaySlider() { return main.delaySlider; }
    juce::TextButton& button (const juce::String& text) { return *dynamic_cast<juce::TextButton*> (main.findControl (text)); }
    juce::TextButton& upgradeButton() { return main.upgradeButton; }
    juce::TextButton& latestFirmwareButton() { return main.latestFirmwareButton; }
    std::uint64_t latestCheckGeneration() const { return main.latestCheckGeneration; }
    void setInstallTarget (const FirmwareVersion& v) { main.installTarget = v; }
    void setCustomFirmwareFolder (const juce::File& folder) { main.customFirmwareFolder = folder; }
    const juce::File& customFirmwareFolder() const { return main.customFirmwareFolder; }

    // The preset list, its form and the tempo editor
    int presetRows() { return main.getNumRows(); }
    juce::String presetRowName (int row) { return main.getNameForRow (row); }
    void paintPresetRow (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        main.paintListBoxItem (row, g, width, height, selected);
    }
    bool pressKey (const juce::KeyPress& key) { return main.keyPressed (key, &main); }
    int selectedPresetRow() const { return main.selectedPresetRow; }
    bool presetFormEdited() const { return main.presetFormEdited; }
    void setTempoTyped (bool b) { main.tempoTyped = b; }
    bool tempoTyped() const { return main.tempoTyped; }
    juce::ListBox& presetList() { return main.presetList; }
    juce::Label& presetCountLabel() { return main.presetCountLabel; }
    juce::TextEditor& presetTempoEditor() { return main.presetTempoEditor; }
    ChoiceBox& presetTimeSignatureBox() { return main.presetTimeSignatureBox; }
    juce::TextEditor& tempoEditor() { return main.tempoEditor; }
    juce::TextButton& savePresetButton() { return main.savePresetButton; }
    juce::TextButton& deletePresetButton() { return main.deletePresetButton; }
    juce::TextButton& moveUpButton() { return main.moveUpButton; }
    juce::TextButton& moveDownButton() { return main.moveDownButton; }
    juce::TextButton& loadPresetButton() { return main.loadPresetButton; }

    // Pages, bindings and layout
    const std::vector<ControlBinding>& bindings() const { return main.bindings; }
    const std::vector<std::unique_ptr<Card>>& cards (int page) const { return main.pageCards[(size_t) page]; }
    ChoiceBox& beatsBox() { return main.beatsBox; }
    ChoiceBox& unitBox() { return main.unitBox; }
    juce::TextButton& applyButton() { return main.applyButton; }
    juce::TextButton& loadButton() { return main.loadButton; }
    juce::Label& pageTitleLabel() { return main.pageTitleLabel; }
    juce::Label& pageDescriptionLabel() { return main.pageDescriptionLabel; }
    juce::Viewport& pageViewport() { return main.pageViewport; }
    juce::Component& pageContent() { return main.pageContent; }
    juce::TextButton& tab (int i) { return main.tabButtons[(size_t) i]; }
    juce::TextButton& subPageButton (int i) { return main.subPageButtons[(size_t) i]; }
    void setBaselineReadErrorFlag (bool b) { main.baselineDevice.readError = b; }
    BrightnessPreview& brightnessPreview() { return *main.brightnessPreview; }

    juce::String applyReviewMessage (const ApplyReview& review) { return main.applyReviewMessage (review); }

    // The click preview
    juce::AudioDeviceManager& audioDeviceManager() { return main.audioDeviceManager; }
    juce::AudioTransportSource& audioTransport() { return main.audioTransport; }
    bool previewAudioOpen() const { return main.previewAudioOpen; }
    void setDisplayedSound (std::shared_ptr<Kestrin::AudioClickProcessor> sound)
    {
        main.displayedSound = std::move (sound);
    }

    // The custom-sound page
    bool soundProcessing() const { return main.soundProcessing; }
    bool slotView() const { return main.slotView; }
    ChoiceBox& slotBox() { return main.slotBox; }
    juce::TextButton& slotButton (int k) { return main.slotButtons[(size_t) k]; }
    juce::Label& localFileLabel() { return main.localFileLabel; }
    Card& customSoundCard() { return *main.customSoundCard; }
    juce::TextButton& storeButton() { return main.reviewUploadButton; }
    juce::TextButton& previewButton() { return main.previewButton; }
    juce::TextButton& showLocalButton() { return main.showLocalButton; }
    juce::ToggleButton& fadeInToggle() { return main.fadeInToggle; }
    std::vector<juce::ToggleButton*> optionToggles()
    {
        return { &main.resampleToggle, &main.normalizeToggle, &main.fadeInToggle, &main.fadeOutToggle };
    }
    const std::shared_ptr<const Kestrin::AudioClickProcessor>& preparedSound() const { return main.preparedSound; }
    const std::shared_ptr<const Kestrin::AudioClickProcessor>& displayedSound() const { return main.displayedSound; }
    const juce::File& localSoundPath() const { return main.localSoundPath; }

private:
    MainComponent& main;
};

// The system's MIDI as most window tests see it: no device ever shows ports, so detection stays on the
// simulated bus.
class NoMidiPorts final : public Kestrin::MidiPorts
{
public:
    juce::Array<juce::MidiDeviceInfo> availableOutputs() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> availableInputs() override { return {}; }
    bool openOutput (const juce::String&) override { return false; }
    bool openInput (const juce::String&, juce::MidiInputCallback&) override { return false; }
    void startInput() override {}
    void stopInput() override {}
    void sendNow (const juce::MidiMessage&) override {}
    void closeAll() override {}
};

// A main component over the simulated bus with a clock the test moves by hand, so no test waits for the
// 2000 ms poll gate. The real 200 ms timer also runs, but it polls only when the test moves the clock.
class MainComponentFixture
{
public:
    MainComponentFixture() { UsbSim::reset(); }
    ~MainComponentFixture()
    {
        destroy();
        recoveryFolder.deleteRecursively();
        preferencesFile.deleteFile();
    }

    void create()
    {
        MainComponent::Environment environment;
        environment.clock = [this] { return now; };
        environment.quit = [this] { ++quitCount; };
        environment.recoveryFolder = recoveryFolder;
        environment.preferencesFile = preferencesFile;
        environment.fetchToolVersion = fetchToolVersion;
        environment.fetchFirmware = [this] (const juce::URL& url, juce::MemoryBlock& block, int) {
            return fetchFirmware (url, block);
        };
        environment.openWebPage = [this] (const juce::URL& url) { openedPages.add (url.toString (true)); };
        environment.makeFirmwareUpgrader = [this] (Kestrin::FirmwareUpgrader::CompletionCallback onComplete) {
            Kestrin::UpgraderServices services;
            services.midiPorts = makeMidiPorts();
            services.midiAnswerWaitMs = 0; // the test's ports answer before a request returns, or never
            services.sleep = [this] (int ms) {
                if (upgraderSleep)
                    upgraderSleep (ms);
            };
            services.fetch = [this] (const juce::URL& url, juce::MemoryBlock& block, int) {
                return fetchFirmware (url, block);
            };
            services.sendStatistics = [] (std::uint16_t, std::uint16_t, const juce::String&) {};
            return std::make_unique<Kestrin::FirmwareUpgrader> (std::move (onComplete), std::move (services));
        };
        main = std::make_unique<MainComponent> (std::move (environment));
        access = std::make_unique<MainComponentTestAccess> (*main);
    }

    void destroy()
    {
        TestSupport::dismissAllAlerts();
        access = nullptr;
        main = nullptr;
        TestSupport::pump();
    }

    // Waits for the poll in flight (the constructor's first one, or one a tick started) to be handled.
    bool finishPoll() { return TestSupport::pumpUntil ([this] { return ! main->isPollInFlight(); }); }

    // Moves the clock past the poll gate, ticks, and waits for the result.
    bool pollAgain()
    {
        now += MainComponent::pollIntervalMs;
        access->tick();
        return main->isPollInFlight() && finishPoll();
    }

    bool finishBusy() { return TestSupport::pumpUntil ([this] { return ! main->isBusy(); }); }

    double now = 0.0;
    int quitCount = 0;
    // Recovery backups of the tests go here, never into the user's application data.
    juce::File recoveryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("kestrin-recovery-" + juce::Uuid().toDashedString());
    // The tool update check never asks a server: by default it is answered with toolVersionReply (empty: no
    // answer; change it only while no check runs, the pool thread reads it). Its preferences stay in a
    // temporary file and web pages open only into openedPages.
    juce::String toolVersionReply;
    ToolVersionFetcher fetchToolVersion = [this] (int) { return toolVersionReply; };
    juce::File preferencesFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("kestrin-preferences-" + juce::Uuid().toDashedString() + ".settings");
    juce::StringArray openedPages;

    // The MIDI ports the firmware upgrader talks through, made when the window is created. By default the
    // system shows none, so detection stays on the simulated bus.
    std::function<std::unique_ptr<Kestrin::MidiPorts>()> makeMidiPorts = [] { return std::make_unique<NoMidiPorts>(); };

    // The upgrader's pauses between connection tries; empty returns at once. Runs on the installation's
    // thread, so set it before the installation starts.
    std::function<void (int ms)> upgraderSleep;

    // The newest-release check gets firmwareListReply (by default a list whose newest release is 6.5, the
    // simulated devices' own firmware, so no hint appears); firmwareError, when set, is the fetch's failure.
    // An address whose last path part names one of firmwareFiles gets that file instead. All are read on
    // other threads: change them only while no check, list job or installation runs.
    juce::String firmwareListReply = "FWLIST:6.5:" + juce::String::repeatedString ("0", 64);
    juce::String firmwareError;
    std::map<juce::String, juce::MemoryBlock> firmwareFiles;
    std::atomic<int> firmwareRequests { 0 };
    juce::String fetchFirmware (const juce::URL& url, juce::MemoryBlock& block)
    {
        ++firmwareRequests;
        if (const auto file = firmwareFiles.find (url.getFileName()); file != firmwareFiles.end())
            block = file->second;
        else
            block.replaceAll (firmwareListReply.toRawUTF8(), firmwareListReply.getNumBytesAsUTF8());
        return firmwareError;
    }

    std::unique_ptr<MainComponent> main;
    std::unique_ptr<MainComponentTestAccess> access;
};

} // namespace PulzConfig
