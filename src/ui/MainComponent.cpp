#include "ui/MainComponent.h"

#include "core/DeviceType.h"
#include "device/BootloaderDetection.h"
#include "ui/widgets/Palette.h"

namespace PulzConfig
{
namespace
{
const juce::StringArray pageNames { "Tempo", "Metronome", "Sync & MIDI", "Pedals & buttons", "Presets", "Device" };
const juce::String readyText = "Ready. Load settings from a Pulz or prepare them here.";
const juce::String arrangedText = "Existing presets arranged together in the draft. Apply to save the list.";

constexpr std::uint16_t startupFirmwareCode = 0x0305; // 6.5: keeps the draft editable whatever it came from
constexpr std::uint8_t delayLayout = 5;
constexpr float deviceLabelFontSize = 13.5f;
constexpr float pageTitleFontSize = 30.0f;
constexpr float statusMinimumScale = 0.95f;
} // namespace

MainComponent::MainComponent (Environment environment)
    : theme (std::make_unique<Theme>()),
      deviceDetector (environment.detectOtherModes ? std::move (environment.detectOtherModes)
                                                   : DeviceDetector (detectBootloaderDevice)),
      clock (environment.clock ? std::move (environment.clock)
                               : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); })),
      quit (environment.quit ? std::move (environment.quit) : [] { juce::JUCEApplicationBase::quit(); })
{
    juce::LookAndFeel::setDefaultLookAndFeel (theme.get());
    setLookAndFeel (theme.get());

    addHeaderAndFooter();
    styleLabels();
    pageViewport.setViewedComponent (&pageContent, false);
    pageViewport.setScrollBarsShown (true, false);
    addTabs();

    for (auto* button : { &applyButton, &loadButton, &upgradeButton })
        button->setWantsKeyboardFocus (true);
    applyButton.setColour (juce::TextButton::buttonColourId, colourAccent);
    applyButton.setColour (juce::TextButton::textColourOffId, colourInk);
    loadButton.onClick = [this] { loadSettingsFromDevice (true); };

    pollingEnabled = true;
    loadStartupSettings();
    setSize (defaultWidth, defaultHeight);
    firstConnectAutoLoad = true;
    startTimer (timerIntervalMs);
    startDevicePoll();
}

MainComponent::~MainComponent()
{
    stopTimer();
    threadPool.removeAllJobs (true, threadPoolStopTimeoutMs);
    pageViewport.setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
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
    for (int i = 0; i < (int) tabButtons.size(); ++i)
    {
        auto& tab = tabButtons[(size_t) i];
        tab.setButtonText (pageNames[i]);
        tab.setComponentID ("tab");
        tab.setWantsKeyboardFocus (true);
        tab.setClickingTogglesState (false);
        tab.onClick = [this, i] {
            currentPage = i;
            for (int t = 0; t < (int) tabButtons.size(); ++t)
                tabButtons[(size_t) t].setToggleState (t == i, juce::dontSendNotification);
        };
        addAndMakeVisible (tab);
    }
    tabButtons[0].setToggleState (true, juce::dontSendNotification);
}

void MainComponent::loadStartupSettings()
{
    DeviceInfo startup;
    startup.image = factoryDefaults (DeviceType::pulz2);
    startup.deviceType = DeviceType::pulz2;
    startup.firmwareCode = startupFirmwareCode;

    SoundSlot emptySlot;
    emptySlot.samples.fill (-1); // an erased slot reads 0xFFFF
    emptySlot.status = SoundSlotStatus::empty;
    draftSounds.fill (emptySlot);
    baselineSounds = draftSounds;

    replaceDraft (startup);
}

void MainComponent::replaceDraft (const DeviceInfo& source)
{
    firstConnectAutoLoad = false;
    baselineDevice = source;
    baselineDevice.firmwareCode = startupFirmwareCode;

    baselineDelay = {};
    if (source.image.layout() == delayLayout)
        baselineDelay = { source.out2Delay, true };
    draftDelay = baselineDelay;

    editState = { source.image, source.image, false, false };
    if (SettingsImage::compactPresets (editState.draft))
    {
        editState.presetListAsUnit = true;
        statusText = arrangedText;
    }
    refreshControls();
}

void MainComponent::refreshControls()
{
    // The page controls join this refresh as the pages are built; the status and buttons always follow.
    refreshStatus();
}

bool MainComponent::isDraftEditable() const
{
    return baselineDevice.hasSupportedFirmware() && ! baselineDevice.readError
        && (baselineDevice.image.layout() == 4 || baselineDevice.image.layout() == delayLayout);
}

bool MainComponent::isPopupOpen() const { return slotBox.isPopupActive(); }

juce::Component* MainComponent::findControl (const juce::String& text)
{
    for (auto* button : std::initializer_list<juce::Button*> {
             &applyButton, &loadButton, &upgradeButton, &customFirmwareButton, &latestFirmwareButton,
             &factoryResetButton, &deleteSoundsButton, &chooseAudioButton, &previewButton, &reviewUploadButton,
             &clearSlotButton, &showLocalButton, &resampleToggle, &normalizeToggle, &fadeInToggle, &fadeOutToggle })
        if (button->getButtonText() == text)
            return button;
    return nullptr;
}

void MainComponent::paint (juce::Graphics& g) { g.fillAll (colourWindow); }

void MainComponent::resized()
{
    // A plain arrangement of header, tabs, page area and footer; the pages bring the full layout.
    static constexpr int headerHeight = 64, tabHeight = 40, footerHeight = 77, margin = 16;
    auto area = getLocalBounds().reduced (margin, 0);

    auto header = area.removeFromTop (headerHeight);
    applyButton.setBounds (header.removeFromRight (160).reduced (0, 12));
    loadButton.setBounds (header.removeFromRight (220).reduced (8, 12));
    upgradeButton.setBounds (upgradeButton.isVisible() ? header.removeFromRight (160).reduced (8, 12) : juce::Rectangle<int>());
    deviceLabel.setBounds (header.removeFromRight (300));
    headerLabel.setVisible (headerLabel.getText().isNotEmpty());
    headerLabel.setBounds (header);

    auto tabs = area.removeFromTop (tabHeight);
    const int tabWidth = tabs.getWidth() / (int) tabButtons.size();
    for (auto& tab : tabButtons)
        tab.setBounds (tabs.removeFromLeft (tabWidth).reduced (2, 4));

    auto footer = area.removeFromBottom (footerHeight);
    pendingLabel.setBounds (footer.removeFromTop (footerHeight / 2));
    statusLabel.setBounds (footer);

    pageTitleLabel.setBounds (area.removeFromTop (44));
    pageDescriptionLabel.setBounds (area.removeFromTop (24));
    pageViewport.setBounds (area);
    pageContent.setSize (area.getWidth() - pageViewport.getScrollBarThickness(), area.getHeight());
}

} // namespace PulzConfig
