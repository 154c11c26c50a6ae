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
// their alerts, the switches' value texts. Most pass through the framework's translation mapping; a few are set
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
void translateComponentTexts (juce::Component& root);
} // namespace kavo
