#include "StandaloneWindow.h"

#include "FrameworkTexts.h"
#include "PluginProcessor.h"

SednaStandaloneWindow::SednaStandaloneWindow (juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (
        juce::JUCEApplicationBase::getInstance() != nullptr
            ? juce::JUCEApplicationBase::getInstance()->getApplicationName()
            : juce::String (JucePlugin_Name),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), settings,
        false)
{
    translateWindow();
    getDeviceManager().addChangeListener (this);
    updateDeviceNotice();
}

SednaStandaloneWindow::~SednaStandaloneWindow()
{
    getDeviceManager().removeChangeListener (this);
    pluginHolder->stateFileChooser = nullptr; // its dialog uses fileDialogLook, which goes first
}

juce::String SednaStandaloneWindow::noDeviceNotice()
{
    return juce::String::fromUTF8 (
        "Nessun dispositivo audio aperto. Avvia il server JACK (con QjackCtl, o con \xc2\xab"
        "jackd -d alsa\xc2\xbb in un terminale), poi scegli JACK in Opzioni > Impostazioni audio/MIDI...");
}

juce::String SednaStandaloneWindow::noDeviceTypeText() { return "nessuno: avvia il server JACK"; }

void SednaStandaloneWindow::explainEmptyDeviceTypes (juce::Component& root)
{
    if (auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (&root))
    {
        // The type list is the selector's combo box whose items are the device types' names.
        juce::StringArray typeNames;
        for (auto* type : selector->deviceManager.getAvailableDeviceTypes())
            typeNames.add (type->getTypeName());
        for (auto* child : selector->getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child);
                box != nullptr && box->getNumItems() == typeNames.size() && box->getNumItems() > 0
                && box->getItemText (0) == typeNames[0])
                box->setTextWhenNothingSelected (noDeviceTypeText());
    }
    for (auto* child : root.getChildren())
        explainEmptyDeviceTypes (*child);
}

void SednaStandaloneWindow::buttonClicked (juce::Button*)
{
    // The framework's menu, whose entries pass through the mapping; what they open is put into Italian here.
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));
    menu.showMenuAsync (juce::PopupMenu::Options(), [window = SafePointer<SednaStandaloneWindow> (this)] (int item) {
        if (window != nullptr && item != 0)
            window->chooseOption (item);
    });
}

void SednaStandaloneWindow::chooseOption (int item)
{
    handleMenuResult (item);
    // A reset rebuilds the window's content; the dialogs are open now (they enter their modal state as they open).
    if (item == 4)
    {
        translateWindow();
        updateDeviceNotice();
    }
    translateDialogs();
}

void SednaStandaloneWindow::translateWindow()
{
    kavo::translateComponentTexts (*this);

    // The muted-input notice's button opens the audio settings itself, past the menu: its dialog is put into
    // Italian once it is open (the button's own handlers run before onClick).
    auto* content = getContentComponent();
    if (content == nullptr)
        return;
    for (auto* child : content->getChildren())
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (child) != nullptr)
            continue;
        for (auto* grandChild : child->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (grandChild))
                button->onClick = [window = SafePointer<SednaStandaloneWindow> (this)] {
                    if (window != nullptr)
                        window->translateDialogs();
                };
    }
}

void SednaStandaloneWindow::translateDialogs()
{
    kavo::translateOpenDialogs (&fileDialogLook);
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* dialog = modal.getModalComponent (i))
            explainEmptyDeviceTypes (*dialog);
}

void SednaStandaloneWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDeviceNotice();
    // The audio settings rebuild their controls on the same message, in English where the framework does not
    // translate (the buffer sizes): once every listener has run, they are put into Italian again.
    juce::MessageManager::callAsync ([window = SafePointer<SednaStandaloneWindow> (this)] {
        if (window != nullptr)
            window->translateDialogs();
    });
}

void SednaStandaloneWindow::updateDeviceNotice()
{
    if (auto* processor = dynamic_cast<SednaProcessor*> (getAudioProcessor()))
        processor->audioDeviceNotice =
            getDeviceManager().getCurrentAudioDevice() == nullptr ? noDeviceNotice() : juce::String();
}
