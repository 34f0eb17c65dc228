// The standalone application: JUCE's plug-in window and device handling, over a settings file
// of our own that keeps a damaged file and writes safely.

#include "files/SettingsFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{

class OrvelinStandaloneApp final : public juce::JUCEApplication
{
public:
    OrvelinStandaloneApp() = default;

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        settings = std::make_unique<VynDSP::SettingsFile>(options);

        const auto background =
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
        window =
            std::make_unique<juce::StandaloneFilterWindow>(getApplicationName(), background, settings.get(), false);
        window->setVisible(true);

        // Once, over the window: the user's last session is not lost, only set aside.
        if (const auto notice = settings->startNotice(); notice.isNotEmpty())
            juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                             .withIconType(juce::MessageBoxIconType::WarningIcon)
                                             .withTitle("SETTINGS FILE DAMAGED")
                                             .withMessage(notice)
                                             .withButton("OK")
                                             .withAssociatedComponent(window.get()),
                                         nullptr);
    }

    void shutdown() override
    {
        window = nullptr;
        // No window is left to show a failure in: the settings file reports it on standard error.
        settings = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A modal dialog still open gets the chance to close before the application quits.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        else
            quit();
    }

private:
    std::unique_ptr<VynDSP::SettingsFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new OrvelinStandaloneApp();
}
