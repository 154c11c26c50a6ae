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

// Session state and profile files read before a render; errors name `shownPath`.
void restoreStateFile (SednaProcessor& processor, const juce::File& file, const std::string& shownPath);
void loadProfileFromFile (SednaProcessor& processor, const juce::File& file, const std::string& shownPath);

// A LEARN pass over the render: start before the first block, stop after the
// last; each runs one empty block so that the engine takes the command at once.
void startLearning (SednaProcessor& processor, int numChannels);
void stopLearning (SednaProcessor& processor, int numChannels);
