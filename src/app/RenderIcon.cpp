// Renders the program's desktop icon, the Pulz II drawing that the Device page shows, into a PNG file, so the
// icon always matches the tool's own artwork. Runs at build time and needs no display.
#include "core/DeviceType.h"
#include "ui/widgets/Icons.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <icon.png>\n";
        return 2;
    }

    // The drawing is parsed into components and the photo kept in JUCE's image cache: both want JUCE's GUI
    // initialised, which opens no display by itself.
    const juce::ScopedJuceInitialiser_GUI juceGui;
    const auto icon = PulzConfig::devicePhoto (PulzConfig::DeviceType::pulz2);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (!icon.isValid() || !stream.openedOk() || !png.writeImageToStream (icon, stream))
    {
        file.deleteFile(); // no half-written icon that the build would take as done
        std::cerr << "could not write the icon to " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
