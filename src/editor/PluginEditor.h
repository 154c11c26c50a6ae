#pragma once

#include <JuceHeader.h>

class SednaProcessor;

// Placeholder window: the framework's generic parameter editor.
class SednaEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit SednaEditor (SednaProcessor& processor);
};
