// Backup files and preset lists as the import reads them, for both models.
#include "FuzzTarget.h"

#include "backup/SettingsBackup.h"
#include "core/SettingsImage.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    for (const std::uint16_t type : { 1, 16 })
        for (const bool presetsOnly : { false, true })
        {
            auto image = PulzConfig::factoryDefaults (type);
            PulzConfig::BackupSounds sounds;
            PulzConfig::DelayRequest delay;
            PulzConfig::parseSettingsBackup (text, type, presetsOnly, image, &sounds, &delay);
        }
    return 0;
}
