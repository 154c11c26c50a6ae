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
    if (item == 2 || item == 3)
        askForStateFile (item == 2);
    else if (item == 4)
        askToReset();
    else
        handleMenuResult (item);
    // The dialogs are open now (they enter their modal state as they open).
    translateDialogs();
}

juce::String SednaStandaloneWindow::resetQuestion() { return "Ripristinare lo stato iniziale?"; }

juce::String SednaStandaloneWindow::resetWarning()
{
    return juce::String::fromUTF8 ("Tutti i controlli tornano ai valori di partenza e il profilo appreso si perde: "
                                   "salvalo prima con \xc2\xab"
                                   "Salva profilo\xc2\xbb, se ti serve.");
}

juce::String SednaStandaloneWindow::resetButtonText() { return "Ripristina"; }

void SednaStandaloneWindow::askToReset()
{
    // The framework's reset replaces the plug-in at once, and the learnt profile with it: ask first.
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle (resetQuestion())
                             .withMessage (resetWarning())
                             .withButton (resetButtonText())
                             .withButton (TRANS ("Cancel"))
                             .withAssociatedComponent (this);
    juce::AlertWindow::showAsync (options, [window = SafePointer<SednaStandaloneWindow> (this)] (int button) {
        if (window == nullptr || button != 1)
            return;
        window->handleMenuResult (4);
        // The reset rebuilt the window's content.
        window->translateWindow();
        window->updateDeviceNotice();
    });
}

juce::File SednaStandaloneWindow::stateFileStart() const
{
    // Before any state file was chosen the framework starts in the documents folder, which a new system may not
    // have: its dialog then offers the folder's (English) name as the file's. Start where a folder is.
    const auto last = pluginHolder->getLastFile();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (last.isDirectory() || (last != documents && last.getParentDirectory().isDirectory()))
        return last;
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void SednaStandaloneWindow::askForStateFile (bool saving)
{
    // The framework's own flows, started where stateFileStart says.
    auto& holder = *pluginHolder;
    holder.stateFileChooser = std::make_unique<juce::FileChooser> (
        saving ? TRANS ("Save current state") : TRANS ("Load a saved state"), stateFileStart(), juce::String());
    const int flags = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting
                             : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    holder.stateFileChooser->launchAsync (flags, [&holder, saving] (const juce::FileChooser& chooser) {
        const auto file = chooser.getResult();
        if (file == juce::File())
            return;
        juce::MemoryBlock data;
        if (saving)
            holder.processor->getStateInformation (data);
        const bool done = saving ? file.replaceWithData (data.getData(), data.getSize()) : file.loadFileAsData (data);
        if (done)
        {
            // Only a file that worked is where the next dialog starts.
            holder.setLastFile (chooser);
            if (! saving)
                holder.processor->setStateInformation (data.getData(), (int) data.getSize());
        }
        else if (saving)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    TRANS ("Error whilst saving"),
                                                    TRANS ("Couldn't write to the specified file!"));
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    TRANS ("Error whilst loading"),
                                                    TRANS ("Couldn't read from the specified file!"));
    });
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
