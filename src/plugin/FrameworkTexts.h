#pragma once

#include <JuceHeader.h>

#include <span>

namespace kavo
{
// A text the framework shows in English, and what the product shows in its place.
struct FrameworkText
{
    const char* english;
    const char* italian; // UTF-8
};

// Every framework text the product shows: the stand-alone window and its audio settings, the file dialogs and
// their alerts, a text field's menu, the switches' value texts. Most pass through the framework's translation mapping; a few are set
// on the components without it (see translateComponentTexts).
std::span<const FrameworkText> frameworkTexts();

// Makes the Italian mapping the framework's current one. Once per binary (each plug-in binary holds its own copy
// of the framework), whichever thread asks first; later calls do nothing.
void installItalianTexts();

// The Italian form of a framework text; the text itself when it is not one.
juce::String italianFor (const juce::String& text);

// Sets the Italian form on every label, button, tooltip and list item of `root` and its children whose text is a
// framework text: those the framework sets without passing them through its mapping (the stand-alone window's
// options button and input notice, the audio settings' feedback switch, the buffer sizes' unit).
// A file dialog among them takes `fileDialogLook` when given.
void translateComponentTexts (juce::Component& root, juce::LookAndFeel* fileDialogLook = nullptr);

// translateComponentTexts over every dialog open now (a dialog enters its modal state as it opens).
void translateOpenDialogs (juce::LookAndFeel* fileDialogLook);

// A file row's size or date as the framework writes it ("2 bytes", "04 Jan '27 08:03"), in Italian ("2 byte",
// "04 gen '27 08:03").
juce::String italianFileDetail (const juce::String& text);

// The framework's look for the file dialogs, with each file's size and date in Italian: the framework writes them
// itself, past its mapping.
class ItalianFileDialogLook : public juce::LookAndFeel_V4
{
public:
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file,
                             const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
};
} // namespace kavo
