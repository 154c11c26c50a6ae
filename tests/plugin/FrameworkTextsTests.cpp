/*
 * Checks the Italian texts wherever the plug-in and its stand-alone have to supply them.
 * Constructing a processor installs the mapping that juce::translate consults, which covers the
 * framework's translatable texts; texts it sets without asking the mapping are rewritten
 * afterwards by a walk over the finished components. The tests follow both ways, then the value
 * texts of the switches, the details in file rows and the hint in an empty device type list.
 */
#include "FrameworkTexts.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "StandaloneWindow.h"

#include <gtest/gtest.h>

namespace
{

// Looks the text up in the plug-in's own table, not through juce::translate, so a test can use it
// without a processor.
juce::String italian (const char* english) { return kavo::italianFor (english); }

TEST (FrameworkTexts, TheProcessorInstallsTheItalianMappingForItsBinary)
{
    // Only its construction matters: that installs the mapping, which juce::translate reads for
    // the whole process.
    SednaProcessor processor;
    for (const auto& text : kavo::frameworkTexts())
        EXPECT_EQ (juce::translate (juce::String::fromUTF8 (text.english)), juce::String::fromUTF8 (text.italian))
            << text.english;
    EXPECT_EQ (juce::translate ("Kavo"), "Kavo") << "other texts pass unchanged";
}

// Every switch in the table, so that one added later shows them too.
TEST (FrameworkTexts, TheSwitchesShowItalianValueTexts)
{
    SednaProcessor processor;
    int switches = 0;
    for (const auto& row : kavo::parameterTable())
    {
        if (row.text != kavo::ValueText::onOff)
            continue;
        ++switches;
        auto* parameter = processor.apvts.getParameter (row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getText (0.0f, 0), "Spento") << row.id;
        EXPECT_EQ (parameter->getText (1.0f, 0), "Acceso") << row.id;
    }
    // Keeps the test from passing with a loop that found no switches.
    EXPECT_GE (switches, 5) << "bypass, useProfile, levelMatch, lowLatency and delta";
}

// The texts the framework sets without its mapping, on components as it makes them.
TEST (FrameworkTexts, ComponentTextsOutsideTheMappingAreSetInItalian)
{
    // One button sits directly in the root and the rest a level deeper, so the walk has to
    // descend. All are added without being made visible and must be translated all the same.
    juce::Component root, area;
    // "Kavo" stands for a text that is not the framework's and has to come through unchanged.
    juce::Label notice ("notification", "Audio input is muted to avoid feedback loop"), own ({}, "Kavo");
    juce::TextButton options ("Options");
    juce::ToggleButton mute ("Mute audio input");
    juce::ComboBox sizes;
    sizes.addItem ("512 samples (10.7 ms)", 512);
    sizes.addItem ("1024 samples (21.3 ms)", 1024);
    // An item that is not a count of samples, to show that only those are reworded.
    sizes.addItem ("48000 Hz", 1);
    // Selected before the translation, so the box already shows the English text and changing the
    // item alone would not be enough.
    sizes.setSelectedId (512, juce::dontSendNotification);
    options.setTooltip ("Plays a test tone");
    for (juce::Component* c :
         { (juce::Component*) &notice, (juce::Component*) &own, (juce::Component*) &mute, (juce::Component*) &sizes })
        area.addChildComponent (c);
    root.addChildComponent (options);
    root.addChildComponent (area);

    kavo::translateComponentTexts (root);

    EXPECT_EQ (notice.getText(), italian ("Audio input is muted to avoid feedback loop"));
    EXPECT_EQ (options.getButtonText(), italian ("Options"));
    EXPECT_EQ (options.getTooltip(), italian ("Plays a test tone"));
    EXPECT_EQ (mute.getButtonText(), italian ("Mute audio input"));
    EXPECT_EQ (sizes.getItemText (0), "512 campioni (10.7 ms)");
    EXPECT_EQ (sizes.getItemText (1), "1024 campioni (21.3 ms)");
    EXPECT_EQ (sizes.getItemText (2), "48000 Hz");
    EXPECT_EQ (sizes.getText(), "512 campioni (10.7 ms)") << "the selected item's shown text too";
    EXPECT_EQ (own.getText(), "Kavo");
    // If the lookup gave the English back, the comparisons above would prove nothing.
    EXPECT_NE (italian ("Options"), "Options");
}

// What a right-click on a knob's value box offers.
TEST (FrameworkTexts, ATextFieldsMenuIsItalian)
{
    // Lets the test fill the menu itself, without a right-click or a menu on screen.
    struct Field : juce::TextEditor
    {
        using juce::TextEditor::addPopupMenuItems;
    };
    SednaProcessor processor; // installs the mapping
    Field field;
    // Some text, all of it selected, so that the editing commands have something to act on.
    field.setText ("150 Hz");
    field.selectAll();
    juce::PopupMenu menu;
    field.addPopupMenuItems (menu, nullptr);

    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.add (it.getItem().text);
    // One joined string checks the wording, the number and the order of the items at once;
    // separators are left out.
    EXPECT_EQ (items.joinIntoString ("|"), "Taglia|Copia|Incolla|Elimina|Seleziona tutto|Annulla|Ripeti");
}

// Italian keeps "byte" in the plural, so "2 bytes" loses its s while "1 byte" and "1.2 KB" stay.
// In dates only the month changes, to a lower-case Italian one: "04 Jan" becomes "04 gen".
TEST (FrameworkTexts, FileRowsShowTheirSizeAndDateInItalian)
{
    const std::pair<const char*, const char*> cases[] = {
        { "1 byte", "1 byte" },
        { "2 bytes", "2 byte" },
        { "1.2 KB", "1.2 KB" },
        { "04 Jan '27 08:03", "04 gen '27 08:03" },
        { "31 May '26 23:59", "31 mag '26 23:59" },
        { "15 Dec '25 00:00", "15 dic '25 00:00" },
    };
    for (const auto& [english, expected] : cases)
        EXPECT_EQ (kavo::italianFileDetail (english), expected) << english;
}

} // namespace

// The audio settings of the stand-alone with no device type in use (no ALSA card, no JACK server): the empty
// type list says what to do.
TEST (StandaloneAudioSettings, AnEmptyDeviceTypeListSaysToStartJack)
{
    juce::AudioDeviceManager devices; // never initialised: no type in use
    ASSERT_GT (devices.getAvailableDeviceTypes().size(), 1) << "ALSA and JACK (the list shows with two or more)";
    juce::AudioDeviceSelectorComponent selector (devices, 0, 2, 0, 2, false, false, true, false);
    juce::Component dialog;
    dialog.addAndMakeVisible (selector);

    // Given the dialog, not the selector, so the function has to find the list inside it.
    SednaStandaloneWindow::explainEmptyDeviceTypes (dialog);

    int typeLists = 0;
    // The type list is recognised by its first item, "ALSA", among the selector's other boxes.
    for (auto* child : selector.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getItemText (0) == "ALSA")
        {
            ++typeLists;
            // Id 0 means no selection, the only state in which a combo box shows the text checked
            // next.
            EXPECT_EQ (box->getSelectedId(), 0);
            EXPECT_EQ (box->getTextWhenNothingSelected(), SednaStandaloneWindow::noDeviceTypeText());
        }
    // Exactly one; with none found, the checks in the loop would not have run.
    EXPECT_EQ (typeLists, 1);
    EXPECT_TRUE (SednaStandaloneWindow::noDeviceTypeText().contains ("JACK"));
}
