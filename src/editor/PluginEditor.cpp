#include "PluginEditor.h"

#include "PluginProcessor.h"

SednaEditor::SednaEditor (SednaProcessor& processor)
    : juce::GenericAudioProcessorEditor (processor)
{
    setSize (520, 640);
}
