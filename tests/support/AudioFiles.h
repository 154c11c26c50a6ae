#pragma once

#include <JuceHeader.h>

#include <string>
#include <vector>

namespace testaudio
{

struct Audio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;
    size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

Audio readFile (const juce::File& file);
void writeWav (const juce::File& file, const Audio& audio, int bitsPerSample = 32);

// Runs a program; returns its exit code and captures its standard output and error.
int runCommand (const std::vector<std::string>& command, std::string* outputText = nullptr);

// Runs a program with its standard output and error kept apart, in workingFolder when given; returns its exit
// code (-1 when it did not exit by itself).
int runCommandApart (const std::vector<std::string>& command, std::string& standardOutput, std::string& standardError,
                     const juce::File& workingFolder = {});

// Runs the renderer (quietly) with the given arguments; returns its exit code and captures its output.
int runRenderer (const std::vector<std::string>& args, std::string* errorText = nullptr);

// A fresh temporary folder, deleted with the object.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

} // namespace testaudio
