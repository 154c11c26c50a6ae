#pragma once

#include <JuceHeader.h>

#include "PluginProcessor.h"

#include <string>

// A failure the renderer reports in one line before it exits.
struct RenderError
{
    std::string message;
};

[[noreturn]] void fail (const std::string& message);

// Refuses a file whose folder does not exist, before any work is done.
void requireFolderOf (const juce::File& file);

// Session state and profile files around a render.
void restoreStateFile (SednaProcessor& processor, const juce::File& file);
void loadProfileFromFile (SednaProcessor& processor, const juce::File& file);
void writeStateFile (SednaProcessor& processor, const juce::File& file);

// A LEARN pass over the render: start before the first block, stop after the
// last; each runs one empty block so that the engine takes the command at once.
void startLearning (SednaProcessor& processor, int numChannels);
void stopLearning (SednaProcessor& processor, int numChannels);

// The learnt profile's file: the requested name with the profile extension.
juce::File learntProfileFile (const juce::File& requested);
void writeLearntProfile (SednaProcessor& processor, const juce::File& requested);
