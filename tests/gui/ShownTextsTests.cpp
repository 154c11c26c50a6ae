// The stand-alone window, its audio settings and the file dialogs on a real display: every text they show is
// Italian. Each shown text must be an Italian framework text, or data the test can name (device and file
// names, numbers); anything else, an English text above all, fails and is printed.
#include "FrameworkTexts.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "StandaloneWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{

// Runs the message loop until `done` holds, or fails after a deadline that only a stalled test reaches (a
// loaded machine may take seconds to open the JACK device).
void runUntil (const std::function<bool()>& done, const char* what)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    ASSERT_TRUE (done()) << what;
}

struct Shown
{
    juce::String text, where;
};

// The texts a component tree shows: labels, buttons and their tips, lists' items, window titles. The
// plug-in's own window is left out (its texts are tested with the editor).
void collect (juce::Component& c, std::vector<Shown>& out)
{
    if (! c.isVisible() || dynamic_cast<juce::AudioProcessorEditor*> (&c) != nullptr)
        return;
    const auto where = juce::String (typeid (c).name()) + " \"" + c.getName() + "\"";
    const auto add = [&] (const juce::String& text) {
        if (text.trim().isNotEmpty())
            out.push_back ({ text, where });
    };
    if (c.isOnDesktop())
        add (c.getName());
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        add (label->getText());
    // A title bar's buttons and an icon's button draw no text of theirs.
    const auto* window = dynamic_cast<juce::DocumentWindow*> (c.getParentComponent());
    const bool drawsNoText =
        (window != nullptr
         && (&c == window->getCloseButton() || &c == window->getMinimiseButton() || &c == window->getMaximiseButton()))
        || dynamic_cast<juce::DrawableButton*> (&c) != nullptr;
    if (auto* button = dynamic_cast<juce::Button*> (&c); button != nullptr && ! drawsNoText)
        add (button->getButtonText());
    if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&c))
        add (tip->getTooltip());
    if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
        add (field->getText()); // a dialog's file name as it offers it
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        for (int i = 0; i < box->getNumItems(); ++i)
            add (box->getItemText (i));
        if (box->getNumItems() == 0)
            add (box->getTextWhenNoChoicesAvailable());
        else if (box->getSelectedId() == 0)
            add (box->getTextWhenNothingSelected());
    }
    for (auto* child : c.getChildren())
        collect (*child, out);
}

std::vector<Shown> shownByDialogs()
{
    std::vector<Shown> shown;
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        collect (*modal.getModalComponent (i), shown);
    return shown;
}

// What a shown text may be besides an Italian framework text.
class Vocabulary
{
public:
    Vocabulary()
    {
        for (const auto& text : kavo::frameworkTexts())
            italian.insert (juce::String::fromUTF8 (text.italian));
        data.insert ("Kavo - Sedna");
        data.insert ("<< " + kavo::italianFor ("none") + " >>");
    }

    void addDevices (juce::AudioDeviceManager& manager)
    {
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            data.insert (type->getTypeName());
            for (bool input : { false, true })
                for (const auto& name : type->getDeviceNames (input))
                    data.insert (name);
        }
    }

    void addData (const juce::String& text) { data.insert (text); }

    template <typename Texts>
    bool allowsAll (const Texts& shown) const
    {
        return std::all_of (shown.begin(), shown.end(),
                            [this] (const auto& s) { return problemWith (s.text).isEmpty(); });
    }

    // Empty when the text may be shown, else why not.
    juce::String problemWith (const juce::String& text) const
    {
        if (italian.count (text) > 0 || data.count (text) > 0 || isNumberWithUnit (text)
            || juce::File::isAbsolutePath (text))
            return {};
        if (kavo::italianFor (text) != text)
            return "English framework text";
        return "neither Italian nor data";
    }

private:
    // "48000 Hz", "512 campioni (10.7 ms)"
    static bool isNumberWithUnit (const juce::String& text)
    {
        const auto number = text.upToFirstOccurrenceOf (" ", false, false);
        const auto unit = text.fromFirstOccurrenceOf (" ", false, false);
        if (number.isEmpty() || ! number.containsOnly ("0123456789"))
            return false;
        return unit == "Hz" || (unit.startsWith ("campioni (") && unit.endsWith (" ms)"));
    }

    std::set<juce::String> italian, data;
};

void expectItalian (const std::vector<Shown>& shown, const Vocabulary& vocabulary, const char* what)
{
    ASSERT_FALSE (shown.empty()) << what << " shows nothing";
    for (const auto& [text, where] : shown)
    {
        const auto problem = vocabulary.problemWith (text);
        EXPECT_TRUE (problem.isEmpty()) << what << ": \"" << text << "\" in " << where << ": " << problem;
    }
}

bool shows (const std::vector<Shown>& shown, const juce::String& text)
{
    return std::any_of (shown.begin(), shown.end(), [&] (const Shown& s) { return s.text == text; });
}

juce::String italian (const char* english) { return kavo::italianFor (english); }

// The stand-alone window as the application makes it, without a settings file.
class StandaloneWindowTest : public ::testing::Test
{
protected:
    StandaloneWindowTest()
    {
        window.setVisible (true);
        vocabulary.addDevices (window.getDeviceManager());
    }

    ~StandaloneWindowTest() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    SednaProcessor& processor() { return *dynamic_cast<SednaProcessor*> (window.getAudioProcessor()); }

    SednaStandaloneWindow window { nullptr };
    Vocabulary vocabulary;
};

TEST_F (StandaloneWindowTest, TheWindowShowsItsFrameworkTextsInItalian)
{
    std::vector<Shown> shown;
    collect (window, shown);
    expectItalian (shown, vocabulary, "the window");
    EXPECT_TRUE (shows (shown, italian ("Options")));
    EXPECT_TRUE (shows (shown, italian ("Audio input is muted to avoid feedback loop")))
        << "the input starts muted, and the notice says so";
}

TEST_F (StandaloneWindowTest, TheAudioSettingsShowNoEnglishAsOpenedAndOnJack)
{
    window.chooseOption (1);
    runUntil ([] { return ! shownByDialogs().empty(); }, "the audio settings opened");
    auto shown = shownByDialogs();
    expectItalian (shown, vocabulary, "the audio settings");
    EXPECT_TRUE (shows (shown, italian ("Feedback Loop:")));
    EXPECT_TRUE (shows (shown, italian ("Mute audio input")));
    EXPECT_TRUE (shows (shown, italian ("Audio device type:")));

    // On the JACK server the run provides: the device's own controls, its rates and buffer sizes.
    auto& devices = window.getDeviceManager();
    devices.setCurrentAudioDeviceType ("JACK", true);
    runUntil ([&] { return devices.getCurrentAudioDevice() != nullptr; }, "JACK opened (is a JACK server running?)");
    vocabulary.addDevices (devices);
    // The settings rebuild their controls on the device's change message, and the window translates them after.
    runUntil (
        [&] {
            const auto now = shownByDialogs();
            return shows (now, italian ("Audio buffer size:")) && vocabulary.allowsAll (now);
        },
        "the device controls shown, in Italian");
    shown = shownByDialogs();
    expectItalian (shown, vocabulary, "the audio settings on JACK");
    for (const char* text : { "Output:", "Input:", "Sample rate:", "Test" })
        EXPECT_TRUE (shows (shown, italian (text))) << text;
}

TEST_F (StandaloneWindowTest, WithoutAnAudioDeviceThePluginWindowSaysHowToStartJack)
{
    auto& devices = window.getDeviceManager();
    EXPECT_EQ (processor().audioDeviceNotice.isEmpty(), devices.getCurrentAudioDevice() != nullptr)
        << "from the start, whatever device the machine has";

    devices.setCurrentAudioDeviceType ("JACK", true);
    runUntil ([&] { return devices.getCurrentAudioDevice() != nullptr; }, "JACK opened (is a JACK server running?)");
    runUntil ([&] { return processor().audioDeviceNotice.isEmpty(); }, "the notice gone once a device is open");

    devices.closeAudioDevice();
    devices.sendChangeMessage(); // as the framework's own settings do when a device goes
    runUntil ([&] { return processor().audioDeviceNotice.isNotEmpty(); }, "the notice once no device is open");
    EXPECT_EQ (processor().audioDeviceNotice, SednaStandaloneWindow::noDeviceNotice());
    EXPECT_TRUE (processor().audioDeviceNotice.contains ("JACK"));

    // The audio settings without a device: no device controls, and still no English.
    window.chooseOption (1);
    runUntil ([] { return shows (shownByDialogs(), italian ("Audio device type:")); }, "the audio settings opened");
    expectItalian (shownByDialogs(), vocabulary, "the audio settings without a device");
    EXPECT_FALSE (shows (shownByDialogs(), italian ("Audio buffer size:")));
}

TEST_F (StandaloneWindowTest, TheStateFileDialogAndItsOverwriteAlertShowNoEnglish)
{
    const auto folder = juce::File::createTempFile ("state-dialog");
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("Sessione.xml");
    ASSERT_TRUE (existing.replaceWithText ("<x/>"));
    vocabulary.addData (existing.getFileName());
    // The alert's message, as its label shows it: the title, then the question about this file.
    vocabulary.addData (italian ("File already exists") + ". "
                        + italian ("There's already a file called: FLNM").replace ("FLNM", existing.getFullPathName())
                        + "\n\n" + italian ("Are you sure you want to overwrite it?"));

    window.chooseOption (2);
    runUntil ([] { return shows (shownByDialogs(), italian ("Save")); }, "the save dialog opened");
    auto* dialog =
        dynamic_cast<juce::FileChooserDialogBox*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (dialog, nullptr);
    expectItalian (shownByDialogs(), vocabulary, "the save dialog");
    EXPECT_NE (dynamic_cast<kavo::ItalianFileDialogLook*> (&dialog->getLookAndFeel()), nullptr)
        << "the file rows' sizes and dates are drawn in Italian";
    for (const char* text : { "Cancel", "New Folder" })
        EXPECT_TRUE (shows (shownByDialogs(), italian (text))) << text;

    // Saving over an existing file asks first.
    juce::FileBrowserComponent* browser = nullptr;
    juce::Button* save = nullptr;
    for (auto* child : dialog->getContentComponent()->getChildren())
    {
        if (auto* found = dynamic_cast<juce::FileBrowserComponent*> (child))
            browser = found;
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == italian ("Save"))
            save = button;
    }
    ASSERT_NE (browser, nullptr);
    ASSERT_NE (save, nullptr);
    browser->setRoot (folder);
    browser->setFileName (existing.getFileName());
    save->triggerClick();
    runUntil ([] { return shows (shownByDialogs(), italian ("Overwrite")); }, "the overwrite alert");
    expectItalian (shownByDialogs(), vocabulary, "the overwrite alert");
    EXPECT_TRUE (shows (shownByDialogs(), italian ("File already exists")));
    folder.deleteRecursively();
}

juce::FileBrowserComponent* browserOf (juce::Component* dialog)
{
    if (dialog == nullptr)
        return nullptr;
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (dialog))
        return browser;
    for (auto* child : dialog->getChildren())
        if (auto* browser = browserOf (child))
            return browser;
    return nullptr;
}

juce::Button* buttonOf (juce::Component& root, const juce::String& text)
{
    if (auto* button = dynamic_cast<juce::Button*> (&root); button != nullptr && button->getButtonText() == text)
        return button;
    for (auto* child : root.getChildren())
        if (auto* button = buttonOf (*child, text))
            return button;
    return nullptr;
}

// Before any state file was chosen, both state dialogs open in a folder that exists and offer no file name (the
// test's home has no documents folder, as a new system may not).
TEST_F (StandaloneWindowTest, TheStateFileDialogsOpenInAFolderThatExistsWithNoNameOffered)
{
    ASSERT_FALSE (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).exists());
    for (const auto& [item, button] : { std::pair { 2, "Save" }, std::pair { 3, "Open" } })
    {
        window.chooseOption (item);
        runUntil ([&] { return shows (shownByDialogs(), italian (button)); }, "the state dialog opened");
        auto* browser = browserOf (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        ASSERT_NE (browser, nullptr) << button;
        EXPECT_TRUE (browser->getRoot().isDirectory()) << button << ": " << browser->getRoot().getFullPathName();
        expectItalian (shownByDialogs(), vocabulary, button);
        EXPECT_FALSE (shows (shownByDialogs(), "Documents")) << button;
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runUntil ([] { return shownByDialogs().empty(); }, "the dialog closed");
    }
}

// Saves the state through the window's dialog as `name` in `folder`, pressing its save button.
void saveStateThroughTheDialog (SednaStandaloneWindow& window, const juce::File& folder, const juce::String& name)
{
    window.chooseOption (2);
    runUntil ([] { return shows (shownByDialogs(), italian ("Save")); }, "the save dialog opened");
    auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    auto* browser = browserOf (dialog);
    ASSERT_NE (browser, nullptr);
    auto* save = buttonOf (*dialog, italian ("Save"));
    ASSERT_NE (save, nullptr);
    browser->setRoot (folder);
    browser->setFileName (name);
    save->triggerClick();
    runUntil ([&] { return juce::ModalComponentManager::getInstance()->getModalComponent (0) != dialog; },
              "the dialog closed");
}

// Where a state file was saved is where the next dialog starts; a file that could not be written is not.
TEST (StandaloneStateFiles, OnlyAFileThatWorkedIsRemembered)
{
    juce::PropertySet settings;
    SednaStandaloneWindow window (&settings);
    window.setVisible (true);
    const auto folder = juce::File::createTempFile ("state-files");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("a file").replaceWithText ("not a folder"));

    saveStateThroughTheDialog (window, folder, "a file/Sessione");
    runUntil ([] { return shows (shownByDialogs(), italian ("Error whilst saving")); }, "the write error");
    EXPECT_TRUE (settings.getValue ("lastStateFile").isEmpty()) << settings.getValue ("lastStateFile");
    EXPECT_TRUE (window.stateFileStart().isDirectory());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runUntil ([] { return shownByDialogs().empty(); }, "the alert closed");

    const auto saved = folder.getChildFile ("Sessione");
    saveStateThroughTheDialog (window, folder, saved.getFileName());
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (settings.getValue ("lastStateFile"), saved.getFullPathName());
    EXPECT_EQ (window.stateFileStart(), saved);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    folder.deleteRecursively();
}

// "Ripristina lo stato iniziale" asks first: the reset would lose the learnt profile. Only its own button resets.
class StandaloneReset : public StandaloneWindowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (StandaloneReset, AsksBeforeTheProfileIsLost)
{
    const bool confirm = GetParam();
    kavofr::Profile profile {};
    profile[40] = 6.0f;
    processor().installProfile (profile);
    processor().setProfileName ("Violino");
    auto* before = &processor();

    window.chooseOption (4);
    runUntil ([] { return shows (shownByDialogs(), SednaStandaloneWindow::resetButtonText()); }, "the question");
    EXPECT_EQ (&processor(), before) << "nothing is reset before the answer";
    EXPECT_EQ (processor().readProfile(), profile);
    vocabulary.addData (SednaStandaloneWindow::resetQuestion());
    vocabulary.addData (SednaStandaloneWindow::resetButtonText());
    // The alert's message, as its label shows it: the title, then the warning.
    vocabulary.addData (SednaStandaloneWindow::resetQuestion() + ". " + SednaStandaloneWindow::resetWarning());
    const auto shown = shownByDialogs();
    expectItalian (shown, vocabulary, "the reset question");
    EXPECT_TRUE (shows (shown, SednaStandaloneWindow::resetQuestion()));
    EXPECT_TRUE (shows (shown, italian ("Cancel")));

    auto* alert = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (alert, nullptr);
    auto* answer = buttonOf (*alert, confirm ? SednaStandaloneWindow::resetButtonText() : italian ("Cancel"));
    ASSERT_NE (answer, nullptr);
    answer->triggerClick();
    runUntil ([] { return shownByDialogs().empty(); }, "the question answered");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (processor().readProfile(), confirm ? kavofr::Profile {} : profile);
    EXPECT_EQ (processor().getProfileName(), confirm ? juce::String() : juce::String ("Violino"));
    if (confirm)
    {
        std::vector<Shown> shownByWindow;
        collect (window, shownByWindow);
        expectItalian (shownByWindow, vocabulary, "the window after the reset");
    }
}

INSTANTIATE_TEST_SUITE_P (Answers, StandaloneReset, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "reset" : "cancelled"; });

// The profile dialogs, opened from the plug-in's window.
TEST (ProfileDialogTexts, SaveAndLoadDialogsShowNoEnglish)
{
    SednaProcessor processor;
    kavofr::Profile profile {};
    profile[40] = 6.0f;
    processor.installProfile (profile);
    SednaEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);

    Vocabulary vocabulary;
    vocabulary.addData ("Salva profilo");
    vocabulary.addData ("Carica profilo");
    vocabulary.addData ("Nuovo profilo.sdnp");
    for (auto* button : { &editor.saveButton, &editor.loadButton })
    {
        button->triggerClick();
        runUntil ([] { return ! shownByDialogs().empty(); }, "the dialog opened");
        const auto shown = shownByDialogs();
        expectItalian (shown, vocabulary, button->getButtonText().toRawUTF8());
        auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        EXPECT_NE (dynamic_cast<kavo::ItalianFileDialogLook*> (&dialog->getLookAndFeel()), nullptr)
            << "the file rows' sizes and dates are drawn in Italian";
        EXPECT_TRUE (shows (shown, italian (button == &editor.saveButton ? "Save" : "Open")));
        EXPECT_TRUE (shows (shown, italian ("Cancel")));
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runUntil ([] { return shownByDialogs().empty(); }, "the dialog closed");
    }
}

} // namespace
