// The stand-alone application: the framework's application with its settings file, around the window of
// StandaloneWindow.h, and the Italian texts installed before anything is shown.
#include "FrameworkTexts.h"
#include "StandaloneWindow.h"

namespace
{
class SednaStandaloneApp : public juce::JUCEApplication
{
public:
    SednaStandaloneApp()
    {
        // The framework's own choices, so that the settings stay in the file they have always been in.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#else
        options.folderName = "";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        kavo::installItalianTexts();
        window = std::make_unique<SednaStandaloneWindow> (appProperties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A dialog still open is closed first; the quit is asked again once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<SednaStandaloneWindow> window;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (SednaStandaloneApp)
