/*
 * Saves the device's current settings as a timestamped ".pulz" file in a recovery folder under the
 * user's config folder. writeRecoveryBackup takes the MIDI Out 2 delay from the device record,
 * leaves composing the text to composeSettingsBackup, and writes it with CR LF line ends.
 */
#include "backup/RecoveryBackup.h"

#include "backup/BackupFiles.h"
#include "backup/SettingsBackup.h"
#include "core/UserFolders.h"

namespace PulzConfig
{
juce::File defaultRecoveryFolder()
{
    const auto config = userConfigFolder();
    // With no config folder the result is an empty File, which writeRecoveryBackup then refuses.
    if (config.getFullPathName().isEmpty())
        return {};
    return config.getChildFile (kestrinFolderName).getChildFile ("Pulz Config Tool").getChildFile ("Recovery");
}

juce::String writeRecoveryBackup (const DeviceInfo& device, const SoundSlots* sounds, const juce::File& folder)
{
    // createDirectory also succeeds when the folder already exists.
    if (folder.getFullPathName().isEmpty() || folder.createDirectory().failed())
        return {};

    const auto time = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H%M%S");
    // A second backup in the same second gets a bracketed number instead of overwriting the first.
    const auto target = folder.getNonexistentChildFile ("Before apply " + time, ".pulz", true);

    DelayRequest delay;
    // The delay goes into the backup only when the image's layout has room for it.
    delay.present = device.image.layout() == SettingsLayout::withDelay;
    delay.value = device.out2Delay;

    // The two false arguments make this a full settings backup marked "saved", not a preset list
    // or a draft.
    const auto text = composeSettingsBackup (device.deviceType, device.image, false, false, sounds, delay);
    return writeTextWithCrLf (text, target) ? target.getFullPathName() : juce::String();
}

} // namespace PulzConfig
