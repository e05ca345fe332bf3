#pragma once

#include "core/DelayRequest.h"
#include "core/DeviceInfo.h"
#include "core/FirmwareVersion.h"
#include "core/SoundSlot.h"
#include "device/ConfigWorker.h"
#include "backup/SettingsBackup.h"
#include "device/ApplyJobs.h"
#include "firmware/HttpFetch.h"
#include "sound/AudioClickProcessor.h"
#include "sound/PrepareSoundJob.h"
#include "sound/PreviewSource.h"
#include "device/DeviceJobs.h"
#include "firmware/CustomFirmwareJobs.h"
#include "firmware/FirmwareUpgrader.h"
#include "ui/ControlBinding.h"
#include "ui/EditState.h"
#include "ui/widgets/BrightnessPreview.h"
#include "ui/widgets/Card.h"
#include "ui/widgets/ChoiceBox.h"
#include "ui/widgets/Diagram.h"
#include "ui/widgets/FirmwarePicker.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ToolUpdatePrompt.h"
#include "ui/widgets/Waveform.h"
#include "update/PreferencesFile.h"
#include "update/ToolVersionCheck.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace PulzConfig
{

// The window's content: the whole interface state of the program (draft and baseline, sound slots, the
// connected device, the flags that keep device operations apart), every control, the configuration worker,
// and the periodic device poll. Message thread only; jobs reach back through a SafePointer.
class MainComponent final : public juce::Component,
                            private juce::Timer,
                            private juce::ListBoxModel,
                            private juce::KeyListener
{
public:
    using Theme = PulzConfig::Theme;
    using Card = PulzConfig::Card;
    using ToolUpdatePrompt = PulzConfig::ToolUpdatePrompt;
    using Waveform = PulzConfig::Waveform;
    using BrightnessPreview = PulzConfig::BrightnessPreview;
    using Diagram = PulzConfig::Diagram;
    using FirmwarePicker = PulzConfig::FirmwarePicker;
    using Clock = std::function<double()>;
    // Makes the one firmware upgrader around its completion callback; tests build it with their own services.
    using UpgraderFactory =
        std::function<std::unique_ptr<Kestrin::FirmwareUpgrader> (Kestrin::FirmwareUpgrader::CompletionCallback)>;

    // What the component takes from its surroundings; each empty member means the real one.
    struct Environment
    {
        Clock clock;                       // high-resolution milliseconds for the poll gate
        DeviceDetector detectOtherModes;   // how the poll finds a device that is not in normal mode
        std::function<void()> quit;        // ends the program
        juce::File recoveryFolder;         // where recovery backups go before a write
        juce::File preferencesFile;        // the tool's preferences; empty = the per-user file
        ToolVersionFetcher fetchToolVersion;                // asks the server for the newest tool version
        std::function<void (const juce::URL&)> openWebPage; // shows a page in the default browser
        HttpFetcher fetchFirmware;                          // firmware server requests; empty = httpFetch
        UpgraderFactory makeFirmwareUpgrader;               // empty = FirmwareUpgrader::create
    };

    static constexpr int defaultWidth = 1100;
    static constexpr int defaultHeight = 755;
    static constexpr int timerIntervalMs = 200;
    static constexpr double pollIntervalMs = 2000.0;
    static constexpr double neverPolled = -10000.0;
    static constexpr int threadPoolStopTimeoutMs = 6000;
    static constexpr int pageCount = 6;
    static constexpr int customSoundPage = 6;
    static constexpr int firstSlotItemId = 2; // the slot box's id of U.1; slot n has id n + 1

    explicit MainComponent (Environment environment = {});
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Close request of the window: refuses while busy, asks with pending edits, else quits.
    void requestClose();

    void confirm (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                  std::function<void()> confirmAction, std::function<void()> cancelAction);
    void showMessage (const juce::String& title, const juce::String& message);
    // Launches a dialog whose content keeps the size it was given, centred over this component.
    void launchDialogAtContentSize (juce::DialogWindow::LaunchOptions& options);

    int countPendingChanges() const;
    bool hasUnstoredPreparedSound() const;
    void refreshStatus();
    void refreshControls();

    void replaceDraft (const DeviceInfo& source);
    void startDevicePoll();
    void onPollResult (const DeviceInfo& polled, const juce::String& error);
    bool shouldAutoLoadOnConnect (const DeviceInfo& polled);
    bool recheckDeviceThen (std::function<void()> action);
    bool isPopupOpen() const;
    void adaptTapLedToDevice (std::uint16_t type);

    void showPage (int page);
    void showConnectionGuide();
    void setCustomSoundMode (bool on);
    int getCurrentPage() const { return currentPage; }

    // Draft editing: every settings control writes through setDraftValue.
    void setDraftValue (ParamId id, int value);
    void commitTempoText();
    void loadPresetIntoTempo();
    void savePreset();
    void confirmMovePreset (int delta);
    void movePreset (int from, int to);
    void confirmDeletePreset();
    void deletePreset (int row);
    void setSyncRole (bool lead);
    void onSetInputModeToPedal();
    void refreshPresetList();

    void startLatestFirmwareCheck (const DeviceInfo& device);
    void onLatestFirmware (std::uint16_t deviceType, const FirmwareVersion& version, const juce::String& error);

    // What the check right before an installation hands back; the handler holds its own SafePointer.
    struct InstallCheckResult
    {
        juce::String filePath; // the .fw file to install; empty for an official release
        FirmwareVersion target;
        juce::String error; // empty: go on
    };

    // Firmware installation: the newest official release (custom = false) or a custom firmware.
    void startFirmwareFlow (bool custom);
    void checkDeviceForFirmware (juce::String& error, ConfigDevice& configDevice, const DeviceInfo& expected);
    void onFirmwareListReady (const FirmwareListResult& result);
    void confirmFirmwareInstall (const juce::String& filePath, const FirmwareVersion& target, const DeviceInfo& device);
    void startInstallCheck (const juce::String& filePath, const FirmwareVersion& target, const DeviceInfo& device);
    void onInstallChecked (const InstallCheckResult& result);
    void onFirmwareFinished (bool ok, const juce::String& message);
    void onFirmwareCancelled();

    // The choice of a custom firmware: a listed file to download, or a local .fw file.
    void showFirmwarePicker (const DeviceInfo& device, std::vector<Kestrin::CustomFirmware> entries,
                             const juce::String& note);
    void startCustomFirmwareDownload (const Kestrin::CustomFirmware& entry, const DeviceInfo& device);
    void onCustomFirmwareDownloaded (const CustomFirmwareDownloadResult& result);
    void chooseFirmwareFile (const DeviceInfo& device);
    // The .fw chooser's answer; an empty file means it was dismissed.
    void onCustomFirmwareFileChosen (const DeviceInfo& device, const juce::File& file);

    void applyChanges();
    void showApplyReview (const ApplyReview& review, const juce::String& error);
    void onApplyReviewAnswered (int result, const ApplyReview& review);
    void startApplyJob (const ApplyReview& review);
    void onJobProgress (const juce::String& text);
    void onApplyFinished (const WriteResult& result);
    void resetDevice (bool soundsOnly);
    void startResetJob (const DeviceInfo& expected, bool soundsOnly);
    void onResetDeclined();
    void onResetFinished (const WriteResult& result, bool soundsOnly);

    // Settings backups and preset lists
    struct ImportedBackup
    {
        std::uint16_t model = 0;
        SettingsImage image;
        BackupSounds sounds;
        DelayRequest delay;
        bool presetsOnly = false;
    };
    // The file the export and import choosers start with, in Documents or, without it, the home folder.
    static juce::File backupChooserStart (bool presetsOnly);
    void chooseBackupFile (bool save, bool presetsOnly);
    void onBackupFileChosen (const juce::File& file, bool save, bool presetsOnly);
    void exportBackup (const juce::File& file, bool presetsOnly);
    void importBackup (const juce::File& file, bool presetsOnly);
    void applyImportedBackup (const ImportedBackup& backup);

    void loadSettingsFromDevice (bool askFirst);
    void startLoadJob (const DeviceInfo& expected);
    void onLoadDeclined();
    void onLoadFinished (const DeviceSnapshot& snapshot);
    void discardLocalSound();

    // The shown click played once on the default audio output, which is open only from a preview's start to
    // the next stop.
    void startPreview();
    void stopPreview();

    // Custom sounds: a local audio file becomes a click on the worker, is shown and previewed in the local
    // view, and is stored into the selected draft slot; the slot view shows what a draft slot holds.
    void selectSoundSlot (int slotIndex);
    void chooseCustomClick();
    void onCustomClickChosen (const juce::File& file); // the chooser's result; an empty file means cancelled
    void reprocessLocalSound();
    void prepareLocalSound (const juce::File& file, bool trimConfirmed);
    void onSoundPrepared (const PreparedSoundResult& result);
    void refreshSoundSource();
    void storeSoundInSlot();
    void clearSoundSlot();
    void toggleLocalSoundView();

    // The tool's own update check: a request runs in the thread pool, a newer version waits in
    // pendingToolVersion until the window is idle, and the prompt's answer may store a declined reminder.
    void requestToolUpdateCheck (bool manual);
    void onToolUpdateResponse (const juce::String& reply); // the pool job's answer: ends the running check
    void handleToolUpdateResponse (const juce::String& reply, bool manual);
    void showToolUpdatePrompt();
    void onToolUpdatePromptClosed (int result, const juce::String& version);

    // What tests and the window read.
    bool isBusy() const { return busy; }
    bool isPollInFlight() const { return pollInFlight; }
    bool isLatestCheckRunning() const { return latestCheckRunning; }
    const juce::String& getStatusText() const { return statusText; }
    const DeviceInfo& getConnectedDevice() const { return connectedDevice; }
    const DeviceInfo& getBaselineDevice() const { return baselineDevice; }
    const EditState& getEditState() const { return editState; }
    EditState& editDraft() { return editState; }
    const SoundSlots& getDraftSounds() const { return draftSounds; }
    const DelayRequest& getDraftDelay() const { return draftDelay; }
    ConfigWorker& getWorker() { return worker; }
    juce::Component* findControl (const juce::String& text);
    bool isToolCheckRunning() const { return toolCheckRunning; }
    const juce::String& getPendingToolVersion() const { return pendingToolVersion; }
    ToolUpdatePrompt* getUpdatePrompt() const { return updatePrompt.get(); }

private:
    friend class MainComponentTestAccess;

    void timerCallback() override;

    // The preset list
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::String getNameForRow (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    // Page building
    void buildPages();
    void buildTempoPage();
    void buildMetronomePage();
    void buildSyncPage();
    void buildPedalsPage();
    void buildPresetsPage();
    void buildDevicePage();
    void buildCustomSoundPage();
    void buildSlotCard();
    void buildLocalSoundCard();
    Card& addCard (int page, const juce::String& title, bool highlighted = false);
    std::pair<juce::Label*, ChoiceBox*> addChoiceRow (Card& card, ParamId id, const juce::String& text);
    void addChoiceRowLaidOut (Card& card, ParamId id, const juce::String& text, bool stacked);
    void addTextRow (Card& card, const juce::String& text, int height);
    juce::TextButton& addButton (Card& card, const juce::String& text, std::function<void()> onClick);
    void addImportExportButtons (Card& card, bool presetsOnly);
    juce::Slider& addSlider (Card& card, juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox);
    void addVolumeSlider (Card& card, ParamId id, const juce::String& name, juce::Label& rowLabel, ChoiceBox& soundBox);
    BrightnessPreview& addBrightnessPreview (Card& card);
    void addDiagram (Card& card, std::int32_t kind);
    void styleTempoEditor();
    void styleTimeSignatureBoxes();
    void styleDelaySlider();

    // Editing handlers and refresh
    void onTimeSignatureBoxChanged();
    void onDelaySliderMoved();
    void onTempoTextChanged();
    void applyTempoStep (int step); // commits typed text first; step in hundredths of a BPM
    void refreshBinding (const ControlBinding& binding, bool draftEditable, bool editEnabled);
    bool isBindingBlocked (ParamId id) const;
    void refreshTimeSignatureBoxes (bool draftEditable, bool editEnabled);
    void refreshEditIdentifiedControls (bool editEnabled);
    void refreshTempoEditor (bool draftEditable, bool editEnabled);
    void layOutPageCards (int width);
    int presetsUsedInDraft() const;
    void selectPresetRow (int row);
    void refreshPresetForm (int used, bool draftEditable);
    void repaintDiagrams();
    int selectedSlotIndex() const;
    void refreshSoundSlotButtons();
    void refreshCustomSoundCard();
    void showSoundSource (const juce::String& text);
    void styleLabels();
    void addHeaderAndFooter();
    void addTabs();
    void loadStartupSettings();
    void applyPolledDevice (const DeviceInfo& polled, const juce::String& error);
    void updateHeaderLabel (const DeviceInfo& polled);
    void updateConnectionTexts (const DeviceInfo& old, const DeviceInfo& polled, const juce::String& error);
    std::function<void()> sameDeviceGuard (std::function<void()> action);
    ProgressCallback progressReporter();
    void forgetConnectedDevice();
    void takeDeviceAsItCameBack (const DeviceInfo& device);
    void deleteCustomFirmwareFolder();
    void endFirmwareFlow (const juce::String& status);
    juce::String fetchReleaseNames (juce::StringArray& names);
    juce::String applyReviewMessage (const ApplyReview& review) const;

    bool isDevicePresent (const DeviceInfo& d) const { return d.generation != 0; }
    bool isDraftEditable() const;
    bool delaysDiffer() const;
    int typedTempoAdjustment() const;
    juce::String deviceNotice() const;
    void refreshDelayRow (bool editable, bool idle);
    void refreshDeviceTexts();
    void refreshStatusLine (const juce::String& notice);
    void refreshButtons (bool idle, bool editable, bool usable);
    void refreshReleaseTexts();

    std::unique_ptr<Theme> theme;
    std::unique_ptr<PreferencesFile> preferencesFile; // opened by the first tool update check
    std::unique_ptr<ToolUpdatePrompt> updatePrompt;
    bool toolCheckManual = false;
    bool toolCheckRunning = false;
    juce::String pendingToolVersion;
    juce::ThreadPool threadPool { 1 };
    std::uint64_t latestCheckGeneration = 0;
    bool latestCheckRunning = false;
    juce::Label headerLabel;
    std::unique_ptr<Kestrin::FirmwareUpgrader> firmwareUpgrader; // outlives the worker, whose jobs use it
    FirmwareVersion latestRelease;
    std::uint16_t latestReleaseType = 0;
    FirmwareVersion installTarget;
    std::uint16_t pendingTapLedType = 0;
    juce::String pendingNote;
    DeviceDetector deviceDetector;
    ConfigWorker worker;
    EditState editState;
    DeviceInfo baselineDevice;
    DelayRequest baselineDelay;
    DelayRequest draftDelay;
    DeviceInfo connectedDevice;
    bool firstConnectAutoLoad = false;
    bool pollingEnabled = true;
    bool soundProcessing = false;
    bool pollInFlight = false;
    std::function<void()> deferredAction;
    bool busy = false;
    bool customSoundMode = false;
    bool tempoTyped = false;
    bool presetFormEdited = false;
    int currentPage = 0;
    int selectedPresetRow = 0;
    Clock clock;
    std::function<void()> quit;
    juce::File recoveryFolder;
    juce::File preferencesLocation;
    ToolVersionFetcher fetchToolVersion;
    std::function<void (const juce::URL&)> openWebPage;
    HttpFetcher fetchFirmware;
    juce::File customFirmwareFolder; // the temporary folder of a downloaded custom firmware; empty when none
    SoundTransfer soundTransfer; // writes custom sounds through the bootloader
    double lastPollStartMs = neverPolled;
    juce::String statusText { "Ready. Load settings from a Pulz or prepare them here." };
    juce::String infoText;
    bool newerReleaseAvailable = false;
    bool layoutOwed = false; // a visibility changed while a choice list was open

    juce::Label deviceLabel, pageTitleLabel, pageDescriptionLabel, pendingLabel, statusLabel;
    juce::TextButton applyButton { "Apply Changes" };
    juce::TextButton loadButton { "Load Settings from Device" };
    juce::TextButton upgradeButton { "Upgrade firmware" };
    juce::TextButton customFirmwareButton { "Load custom firmware" };
    juce::TextButton latestFirmwareButton { "Check for latest firmware" };
    std::array<juce::TextButton, 6> tabButtons;
    juce::Viewport pageViewport;
    juce::Component pageContent;

    std::array<juce::TextButton, 2> subPageButtons;
    std::array<std::vector<std::unique_ptr<Card>>, 7> pageCards;
    std::vector<ControlBinding> bindings;
    std::vector<juce::TextButton*> backupButtons;
    std::vector<Diagram*> diagrams; // owned by their cards; they draw the draft and the connected device

    // Page controls owned here; the pages place them in their cards.
    ChoiceBox beatsBox, unitBox;
    juce::Label bpmLabel;
    juce::TextEditor presetTempoEditor;
    ChoiceBox presetTimeSignatureBox;
    juce::ListBox presetList { "Preset slots", nullptr };
    juce::Label presetCountLabel;
    juce::TextButton savePresetButton { "Save Preset" }, deletePresetButton { "Delete preset" };
    juce::TextButton moveUpButton { "Move up" }, moveDownButton { "Move down" };
    juce::TextButton loadPresetButton { "Load preset" };
    juce::TextButton inputModePedalButton { "Set Input Mode to Pedal" };
    juce::TextButton factoryResetButton { "Factory Reset" };
    juce::TextButton deleteSoundsButton { "Delete all custom sounds" };
    juce::TextButton chooseAudioButton { "Choose audio file" };
    juce::ToggleButton resampleToggle { "Resample" }, normalizeToggle { "Normalize" };
    juce::ToggleButton fadeInToggle { "Fade in" }, fadeOutToggle { "Fade out" };
    juce::TextButton previewButton { "Preview on computer" };
    juce::TextButton reviewUploadButton { "Review upload" };
    juce::TextButton clearSlotButton { "Clear selected slot" };
    juce::TextButton showLocalButton { "Show local file" };
    ChoiceBox slotBox; // the store and clear target; never shown, the slot buttons choose it
    std::array<juce::TextButton, soundSlotCount> slotButtons;
    juce::Label localFileLabel;
    Card* customSoundCard = nullptr; // owned by page 6; renamed for the selected slot
    Waveform* waveform = nullptr;    // owned by the custom sound card
    juce::Label delayNoteLabel { {}, "MIDI Out 1 runs at normal speed." };
    juce::Label delayRowLabel;
    juce::Slider delaySlider;
    juce::Label connectedDeviceText;
    juce::TextEditor tempoEditor;
    BrightnessPreview* brightnessPreview = nullptr; // owned by the "Display & lights" card

    SoundSlots draftSounds;
    SoundSlots baselineSounds;
    bool slotView = true;
    std::shared_ptr<const Kestrin::AudioClickProcessor> displayedSound; // the click the custom-sound page shows
    std::shared_ptr<const Kestrin::AudioClickProcessor> preparedSound;  // made from the local file
    juce::File localSoundPath;                                          // the file last chosen

    // Preview audio. The player plays the transport while the output is open; the transport plays the
    // current preview source. Declared in this order: the source is destroyed first, the device last.
    juce::AudioDeviceManager audioDeviceManager;
    juce::AudioSourcePlayer audioSourcePlayer;
    juce::AudioTransportSource audioTransport; // 44100.0 Hz until an opened device tells its own rate
    std::unique_ptr<PreviewSource> previewSource;
    bool previewAudioOpen = false;

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace PulzConfig
