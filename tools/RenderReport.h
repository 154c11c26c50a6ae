#pragma once

#include "OutputFiles.h"
#include "PluginProcessor.h"
#include "RenderAnalysis.h"

#include <string>

struct ReportFacts
{
    std::string inputName;
    double seconds = 0.0;
    double sampleRate = 48000.0;
    int latency = 0;
};

// The picture of what a render did, in the editor's colours and fonts. Safe to call
// from several jobs at once: the drawing itself goes one report at a time.
juce::Image drawReport (SednaProcessor& processor, const RenderAnalysis& analysis, const ReportFacts& facts);

// The picture as a PNG file's bytes; errors name `path`.
juce::MemoryBlock encodeReport (const UserPath& path, const juce::Image& image);
