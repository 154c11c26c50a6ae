#pragma once

#include <JuceHeader.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "FrameworkTexts.h"

// The stand-alone application's window: the framework's, with the texts the framework sets without its
// translation mapping put into Italian, in the window and in the dialogs it opens, and with its audio device
// watched so that the plug-in's window can say what to do when none is open.
class SednaStandaloneWindow : public juce::StandaloneFilterWindow, private juce::ChangeListener
{
public:
    // settings: the application's settings file, or null for none.
    explicit SednaStandaloneWindow (juce::PropertySet* settings);
    ~SednaStandaloneWindow() override;

    // What the Options menu's entries do (1 audio settings, 2 save the state, 3 load a state, 4 reset, after a
    // question), with the window and the dialog that opens put into Italian.
    void chooseOption (int item);

    // The question before a reset, its text and its button.
    static juce::String resetQuestion();
    static juce::String resetWarning();
    static juce::String resetButtonText();

    // Where the state file dialogs start: the last state file, else a folder that exists.
    juce::File stateFileStart() const;

    // The plug-in window's notice while no audio device is open.
    static juce::String noDeviceNotice();

    // The audio settings' device type list shows nothing while no type is in use (no ALSA card, no JACK server):
    // each such list under `root` says there what to do.
    static void explainEmptyDeviceTypes (juce::Component& root);
    static juce::String noDeviceTypeText();

private:
    void buttonClicked (juce::Button*) override; // the Options button
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void askToReset();
    void askForStateFile (bool saving);
    void translateWindow();
    void translateDialogs();
    void updateDeviceNotice();

    kavo::ItalianFileDialogLook fileDialogLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SednaStandaloneWindow)
};
