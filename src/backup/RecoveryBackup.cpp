#include "backup/RecoveryBackup.h"

#include "backup/SettingsBackup.h"

namespace PulzConfig
{
namespace
{
constexpr int outputBufferSize = 16384;

// Every line feed that is not already part of a CR LF pair becomes CR LF.
juce::String withCrLf (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    juce::juce_wchar previous = 0;
    for (auto c : text)
    {
        if (c == '\n' && previous != '\r')
            result << '\r';
        result << c;
        previous = c;
    }
    return result;
}
} // namespace

juce::File defaultRecoveryFolder()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (appData.getFullPathName().isEmpty())
        return {};
    return appData.getChildFile ("Kestrin").getChildFile ("Pulz Config Tool").getChildFile ("Recovery");
}

bool writeTextWithCrLf (const juce::String& text, const juce::File& target)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), outputBufferSize);
        if (out.failedToOpen())
            return false;
        const auto converted = withCrLf (text);
        if (! out.write (converted.toRawUTF8(), converted.getNumBytesAsUTF8()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

juce::String writeRecoveryBackup (const DeviceInfo& device, const SoundSlots* sounds, const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || folder.createDirectory().failed())
        return {};

    const auto time = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H%M%S");
    const auto target = folder.getNonexistentChildFile ("Before apply " + time, ".pulz", true);

    DelayRequest delay;
    delay.present = device.image.layout() == SettingsLayout::withDelay;
    delay.value = device.out2Delay;

    const auto text = composeSettingsBackup (device.deviceType, device.image, false, false, sounds, delay);
    return writeTextWithCrLf (text, target) ? target.getFullPathName() : juce::String();
}

} // namespace PulzConfig
