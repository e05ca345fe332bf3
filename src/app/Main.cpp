#include <juce_gui_basics/juce_gui_basics.h>

namespace PulzConfig
{

// The application's window until the main component is built.
class PulzConfigApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Kestrin Config Tool"; }
    const juce::String getApplicationVersion() override { return "1.0.1"; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> ("Kestrin Config Tool", juce::Colour (0xff151416),
                                                         juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setResizable (true, false);
        window->centreWithSize (1100, 755);
        window->setVisible (true);
    }

    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};

} // namespace PulzConfig

START_JUCE_APPLICATION (PulzConfig::PulzConfigApplication)
