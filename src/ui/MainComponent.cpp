/*
 * Builds and tears down the main window's content and replaces its draft. The constructor takes
 * each service from the Environment or falls back to the real one. It then installs the theme,
 * adds header, tabs and pages, and loads the factory defaults of DeviceType::pulz2 as the startup
 * draft. Last it starts the timer, the first device poll and an automatic tool update check.
 * replaceDraft copies a source image into both baseline and draft, keeps a delay only for layouts
 * that carry one, and compacts the draft's presets. The destructor stops the timer and the pool's
 * jobs before detaching the list model, the viewed component and the look-and-feel.
 */
#include "ui/MainComponent.h"

#include "core/DeviceType.h"
#include "firmware/CustomSoundTransfer.h"
#include "ui/PageTexts.h"
#include "ui/widgets/Palette.h"

namespace PulzConfig
{
namespace
{
const juce::String readyText = "Ready. Load settings from a Pulz or prepare them here.";
const juce::String arrangedText = "Existing presets arranged together in the draft. Apply to save the list.";

constexpr std::uint16_t startupFirmwareCode = 0x0305; // 6.5: keeps the draft editable whatever it came from
constexpr float deviceLabelFontSize = 13.5f;
constexpr float pageTitleFontSize = 30.0f;
constexpr float statusMinimumScale = 0.95f;
} // namespace

// Each Environment member that is empty is replaced here by the real service, for example the
// clock by the high-resolution millisecond counter.
MainComponent::MainComponent (Environment environment)
    : theme (std::make_unique<Theme>()),
      deviceDetector (std::move (environment.detectOtherModes)),
      clock (environment.clock ? std::move (environment.clock)
                               : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); })),
      quit (environment.quit ? std::move (environment.quit) : [] { juce::JUCEApplicationBase::quit(); }),
      recoveryFolder (environment.recoveryFolder != juce::File() ? environment.recoveryFolder : defaultRecoveryFolder()),
      preferencesLocation (environment.preferencesFile),
      fetchToolVersion (environment.fetchToolVersion ? std::move (environment.fetchToolVersion)
                                                     : ToolVersionFetcher (fetchLatestToolVersion)),
      openWebPage (environment.openWebPage ? std::move (environment.openWebPage)
                                           : [] (const juce::URL& url) { url.launchInDefaultBrowser(); }),
      fetchFirmware (environment.fetchFirmware ? std::move (environment.fetchFirmware) : HttpFetcher (httpFetch)),
      soundTransfer (transferCustomSounds)
{
    juce::LookAndFeel::setDefaultLookAndFeel (theme.get());

    const auto makeUpgrader = environment.makeFirmwareUpgrader ? std::move (environment.makeFirmwareUpgrader)
                                                               : UpgraderFactory (Kestrin::FirmwareUpgrader::create);
    // The completion callback may arrive after this component is gone; the SafePointer turns it
    // into a no-op then.
    juce::Component::SafePointer<MainComponent> safeThis (this);
    firmwareUpgrader = makeUpgrader ([safeThis] (bool ok, juce::String message) {
        if (auto* self = safeThis.getComponent())
            self->onFirmwareFinished (ok, message);
    });
    // The worker asks the upgrader only while no installation runs: polls need busy clear.
    if (! deviceDetector)
        deviceDetector = [upgrader = firmwareUpgrader.get()] { return upgrader->deviceInfo(); };
    setLookAndFeel (theme.get());

    addHeaderAndFooter();
    styleLabels();
    pageContent.setComponentID ("pageContent");
    // False: pageContent is a member, so the viewport must not delete it.
    pageViewport.setViewedComponent (&pageContent, false);
    pageViewport.setScrollBarsShown (true, false);
    addTabs();

    for (auto* button : { &applyButton, &loadButton, &upgradeButton })
        button->setWantsKeyboardFocus (true);
    upgradeButton.onClick = [this] { startFirmwareFlow (false); };
    applyButton.setColour (juce::TextButton::buttonColourId, colourAccent);
    applyButton.setColour (juce::TextButton::textColourOffId, colourInk);
    applyButton.onClick = [this] { applyChanges(); };
    loadButton.onClick = [this] { loadSettingsFromDevice (true); };
    factoryResetButton.onClick = [this] { resetDevice (false); };
    deleteSoundsButton.onClick = [this] { resetDevice (true); };

    pollingEnabled = true;
    buildPages();
    // The key listener sits on the tempo editor and time-signature box too, so keyPressed sees
    // keys typed while they have focus.
    for (auto* c : std::initializer_list<juce::Component*> { this, &pageContent, &presetTempoEditor,
                                                             &presetTimeSignatureBox })
        c->addKeyListener (this);
    loadStartupSettings();
    refreshSoundSource();
    presetList.selectRow (0);
    setSize (defaultWidth, defaultHeight);
    showPage (0);
    // Set only after loadStartupSettings, because replaceDraft clears this flag and would undo an
    // earlier assignment.
    firstConnectAutoLoad = true;
    startTimer (timerIntervalMs);
    startDevicePoll();
    requestToolUpdateCheck (false);
}

MainComponent::~MainComponent()
{
    stopTimer();
    updatePrompt = nullptr;
    // True interrupts running jobs; the call waits up to 6000 ms before the members their
    // callbacks use are torn down.
    threadPool.removeAllJobs (true, threadPoolStopTimeoutMs);
    stopPreview();
    // This component is the list's model, so the list is detached before the model part is
    // destroyed.
    presetList.setModel (nullptr);
    pageViewport.setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
    // The theme is destroyed after this body runs, so it must no longer be the default
    // look-and-feel by then.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainComponent::addHeaderAndFooter()
{
    for (auto* c : std::initializer_list<juce::Component*> { &deviceLabel, &pageTitleLabel, &pageDescriptionLabel,
                                                             &pendingLabel, &statusLabel, &applyButton, &loadButton,
                                                             &upgradeButton, &pageViewport, &headerLabel })
        addAndMakeVisible (c);
}

void MainComponent::styleLabels()
{
    headerLabel.setColour (juce::Label::textColourId, colourEdited);
    deviceLabel.setJustificationType (juce::Justification::centredRight);
    deviceLabel.setFont (juce::Font (deviceLabelFontSize, juce::Font::plain));
    pageTitleLabel.setFont (juce::Font (pageTitleFontSize, juce::Font::bold));
    pageDescriptionLabel.setColour (juce::Label::textColourId, colourText);
    pendingLabel.setColour (juce::Label::textColourId, colourEdited);
    statusLabel.setColour (juce::Label::textColourId, colourText);
    statusLabel.setMinimumHorizontalScale (statusMinimumScale);
}

void MainComponent::addTabs()
{
    // i is captured by value, so each tab shows its own page index.
    for (int i = 0; i < (int) tabButtons.size(); ++i)
    {
        auto& tab = tabButtons[(size_t) i];
        tab.setButtonText (pageTabNames[i]);
        tab.setComponentID ("tab");
        tab.setWantsKeyboardFocus (true);
        tab.setColour (juce::TextButton::textColourOnId, colourAccent);
        tab.onClick = [this, i] { showPage (i); };
        addAndMakeVisible (tab);
    }
}

void MainComponent::loadStartupSettings()
{
    DeviceInfo startup;
    startup.image = factoryDefaults (DeviceType::pulz2);
    startup.deviceType = DeviceType::pulz2;
    startup.firmwareCode = startupFirmwareCode;

    // The baseline gets the same erased slots, so the startup draft has no sound change pending.
    draftSounds.fill (SoundSlot::erased());
    baselineSounds = draftSounds;

    replaceDraft (startup);
}

void MainComponent::replaceDraft (const DeviceInfo& source)
{
    firstConnectAutoLoad = false;
    baselineDevice = source;
    baselineDevice.firmwareCode = startupFirmwareCode;

    baselineDelay = {};
    // Layouts without a delay keep a default DelayRequest; the draft copies the baseline so no
    // delay edit is pending.
    if (source.image.layout() == SettingsLayout::withDelay)
        baselineDelay = { source.out2Delay, true };
    draftDelay = baselineDelay;

    editState = { source.image, source.image, false, false };
    // Baseline and draft start equal; when compacting rearranged the draft, the baseline keeps the
    // old order so the difference shows as pending, and the flag makes Apply write the list as one
    // unit.
    if (SettingsImage::compactPresets (editState.draft))
    {
        editState.presetListAsUnit = true;
        statusText = arrangedText;
    }
    refreshControls();
}

bool MainComponent::isDraftEditable() const { return baselineDevice.isEditable(); }

bool MainComponent::isPopupOpen() const
{
    const auto isOpen = [] (const ChoiceBox* box) { return box->isPopupOpen() || box->isPopupActive(); };
    for (const auto* box : { &beatsBox, &unitBox, &presetTimeSignatureBox, &slotBox })
        if (isOpen (box))
            return true;
    // Bindings that hold a slider have a null choiceBox and are skipped.
    return std::any_of (bindings.begin(), bindings.end(),
                        [&isOpen] (const ControlBinding& b) { return b.choiceBox != nullptr && isOpen (b.choiceBox); });
}

juce::Component* MainComponent::findControl (const juce::String& text)
{
    // Only these 16 buttons are searched, by exact text; the first match wins and nullptr means no
    // match.
    for (auto* button : std::initializer_list<juce::Button*> {
             &applyButton, &loadButton, &upgradeButton, &customFirmwareButton, &latestFirmwareButton,
             &factoryResetButton, &deleteSoundsButton, &chooseAudioButton, &previewButton, &reviewUploadButton,
             &clearSlotButton, &showLocalButton, &resampleToggle, &normalizeToggle, &fadeInToggle, &fadeOutToggle })
        if (button->getButtonText() == text)
            return button;
    return nullptr;
}

} // namespace PulzConfig
