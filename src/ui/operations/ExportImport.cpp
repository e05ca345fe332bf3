/*
 * Exports and imports full backups (.pulz) and preset lists (.pulzpresets) through async file
 * choosers. Import reads text up to a size limit and takes the model from the first line. It
 * parses into an image based on the current draft (same model) or factory defaults (other model),
 * asks for confirmation, then applyImportedBackup copies either just the preset block or the whole
 * draft, sounds and OUT2 delay. A full export writes the draft and then makes it the new baseline,
 * while a preset export leaves the baseline alone.
 */
#include "ui/MainComponent.h"

#include "backup/BackupFiles.h"
#include "core/DeviceType.h"
#include "core/UserFolders.h"

namespace PulzConfig
{
namespace
{
constexpr juce::int64 maxBackupFileBytes = 70000;
// Firmware code placed in the DeviceInfo that replaces the draft after a full import.
constexpr std::uint16_t startupFirmwareCode = 0x0305;
const juce::String sameModelText = "Imported into the tool. The connected Pulz is unchanged.";
const juce::String otherModelText = "Imported for this device layout; TAP LED was adapted. The connected Pulz is unchanged.";

// The device model named by the backup's first line, or fallback when the line has fewer than four words.
std::uint16_t modelOfBackup (const juce::String& text, std::uint16_t fallback)
{
    // The fourth space-separated word of the first line is the model. For a first line "A B C 7"
    // the model is 7; a non-numeric word gives 0, which then meets the isKnown check.
    const auto words = juce::StringArray::fromTokens (text.upToFirstOccurrenceOf ("\n", false, false), " ", "");
    return words.size() < 4 ? fallback : (std::uint16_t) words[3].getIntValue();
}

juce::String importQuestion (const MainComponent::ImportedBackup& backup)
{
    if (backup.presetsOnly)
        return "Replace the preset list in the tool? Other settings and custom sounds are kept.";
    const auto start = "Replace settings and presets in the tool using a backup for " + deviceModelName (backup.model);
    return backup.sounds.soundsPresent ? start + ", including all four custom sounds?"
                                       : start + "? This older backup has no audio; current custom sounds are kept.";
}
} // namespace

juce::File MainComponent::backupChooserStart (bool presetsOnly)
{
    // Without a Documents folder the chooser would offer a file in a folder that does not exist.
    return documentsOrHomeFolder().getChildFile (presetsOnly ? "Pulz presets.pulzpresets"
                                                             : "Pulz settings.pulz");
}

void MainComponent::chooseBackupFile (bool save, bool presetsOnly)
{
    // No dialog while a device operation or sound preparation runs.
    if (busy || soundProcessing)
        return;
    // A typed but uncommitted tempo is committed first, so an export includes it.
    commitTempoText();
    if (presetFormEdited)
    {
        showMessage ("Save the preset first", "Save the preset form before saving or importing a file.");
        return;
    }

    const auto pattern = presetsOnly ? juce::String ("*.pulzpresets") : juce::String ("*.pulz");
    const auto title = juce::String (save ? "Export " : "Import ") + (presetsOnly ? "preset list" : "settings backup");
    const auto start = backupChooserStart (presetsOnly);

    fileChooser = std::make_unique<juce::FileChooser> (title, start, pattern, true);
    const auto chooserFlags = save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                         | juce::FileBrowserComponent::warnAboutOverwriting
                                   : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    juce::Component::SafePointer<MainComponent> safeThis (this);
    fileChooser->launchAsync (chooserFlags, [safeThis, save, presetsOnly] (const juce::FileChooser& chooser) {
        if (auto* self = safeThis.getComponent())
            self->onBackupFileChosen (chooser.getResult(), save, presetsOnly);
    });
}

void MainComponent::onBackupFileChosen (const juce::File& file, bool save, bool presetsOnly)
{
    // An empty result means the chooser was cancelled. A device operation that started while the
    // dialog was open also stops the action.
    if (file == juce::File() || busy)
        return;
    if (save)
        exportBackup (file, presetsOnly);
    else
        importBackup (file, presetsOnly);
}

void MainComponent::importBackup (const juce::File& file, bool presetsOnly)
{
    // A larger file, or anything but a regular file, cannot be a backup; reading it as empty text lets the
    // parser say so.
    const auto text = readBackupFileText (file, maxBackupFileBytes);
    const auto draftType = baselineDevice.deviceType;

    ImportedBackup backup;
    backup.presetsOnly = presetsOnly;
    backup.model = modelOfBackup (text, draftType);
    // Same model: the parser starts from the current draft, so a preset-only import leaves the
    // other settings as they are. Other model: it starts from that model's factory defaults.
    backup.image = backup.model == draftType ? editState.draft : factoryDefaults (backup.model);

    // An unknown model is reported without parsing.
    const auto error = DeviceType::isKnown (backup.model)
                         ? parseSettingsBackup (text, backup.model, presetsOnly, backup.image, &backup.sounds,
                                                &backup.delay)
                         : juce::String ("Unknown device model in the backup.");
    if (error.isNotEmpty())
    {
        showMessage ("Import stopped", error);
        return;
    }

    juce::Component::SafePointer<MainComponent> safeThis (this);
    // The parsed backup is copied into the callback, so it survives until the user confirms.
    confirm ("Import these settings?", importQuestion (backup), "Import",
             [safeThis, backup] {
                 if (auto* self = safeThis.getComponent())
                     self->applyImportedBackup (backup);
             },
             nullptr);
}

void MainComponent::applyImportedBackup (const ImportedBackup& backup)
{
    // Checked again because a device operation may have started while the question was open.
    if (busy)
        return;

    const auto draftType = baselineDevice.deviceType;
    const bool otherModel = backup.model != draftType;

    if (backup.presetsOnly)
    {
        auto& draft = editState.draft.bytes;
        // A preset-only import copies everything from presetBlockStart to the end of the image,
        // plus the current-preset byte. Sounds, delay and all other settings stay as they are.
        std::copy (backup.image.bytes.begin() + SettingsImage::presetBlockStart, backup.image.bytes.end(),
                   draft.begin() + SettingsImage::presetBlockStart);
        draft[SettingsImage::currentPresetByte] = backup.image.bytes[SettingsImage::currentPresetByte];
        editState.presetListAsUnit = true;
        presetFormEdited = false;
        statusText = sameModelText; // a preset list never touches the TAP LED
        refreshControls();
        return;
    }

    DeviceInfo source;
    source.image = backup.image;
    if (otherModel && draftType != 0 && backup.model != 0)
        SettingsImage::set (source.image, Param::tapLed, SettingsImage::get (source.image, Param::tapLed) != 0 ? 1 : 0);
    // The draft keeps the tool's current device type, whatever model the backup came from.
    source.deviceType = draftType;
    source.firmwareCode = startupFirmwareCode;
    // A backup without a delay entry sets OUT2 delay to 0.
    source.out2Delay = backup.delay.present ? backup.delay.value : 0;

    // The local sound is dropped before replacing the draft. Afterwards the baseline sounds equal
    // the draft sounds, whether or not the backup carried audio.
    discardLocalSound();
    if (backup.sounds.soundsPresent)
        draftSounds = backup.sounds.slots;
    baselineSounds = draftSounds;
    replaceDraft (source);
    statusText = otherModel ? otherModelText : sameModelText;
    refreshSoundSource(); // ends with a refresh of all controls
}

void MainComponent::exportBackup (const juce::File& file, bool presetsOnly)
{
    firstConnectAutoLoad = false;
    commitTempoText();
    if (presetFormEdited)
    {
        showMessage ("Save the preset first", "Save the preset form before exporting.");
        return;
    }

    const auto text = composeSettingsBackup (baselineDevice.deviceType, editState.draft, presetsOnly, true,
                                             presetsOnly ? nullptr : &draftSounds, draftDelay);
    // On a failed write the baseline is left unchanged.
    if (! writeTextWithCrLf (text, file))
    {
        showMessage ("Export failed", "Could not write the selected file.");
        return;
    }

    if (presetsOnly)
    {
        statusText = "Preset list exported.";
    }
    else
    {
        // A full export makes the draft the new baseline and clears the tempo and preset-list
        // change marks. A preset export changes no baseline.
        baselineDevice.image = editState.draft;
        editState.baseline = editState.draft;
        editState.presetListAsUnit = false;
        editState.tempoChanged = false;
        baselineDelay = draftDelay;
        baselineSounds = draftSounds;
        statusText = "Settings, presets and custom sounds exported.";
    }
    refreshControls();
}

} // namespace PulzConfig
