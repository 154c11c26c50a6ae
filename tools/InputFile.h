#pragma once

#include <JuceHeader.h>

#include <memory>
#include <string>

// What a WAV or AIFF header says about its sample data, read without trusting it.
struct SampleLayout
{
    enum class Container
    {
        unknown,
        wav,
        aiff
    } container = Container::unknown;
    enum class Encoding
    {
        integer,
        floating,
        other
    } encoding = Encoding::integer;
    bool formatChunk = false; // whether the header has its format chunk (WAV 'fmt ', AIFF 'COMM')
    std::string formatName;   // the encoding as the user would name it, for refusals
    int channels = 0;
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    juce::int64 dataStart = 0;      // byte offset of the first frame
    juce::int64 declaredFrames = 0; // frames the header promises
    juce::int64 heldFrames = 0;     // frames the file's bytes really hold

    int bytesPerFrame() const { return channels * ((bitsPerSample + 7) / 8); }
};

// Reads the chunk headers of a WAV (RIFF, RF64) or AIFF/AIFF-C file; `container`
// stays unknown for anything else (FLAC is left to the framework's reader).
SampleLayout probeSampleLayout (const juce::File& file);

// A reader for `file` by what it holds, whatever its name; nullptr when no format takes it.
juce::AudioFormatReader* readerByContent (juce::AudioFormatManager& formats, const juce::File& file,
                                          SampleLayout::Container container);

// An input opened for rendering: only sample formats the readers take, and never
// more frames than the file holds.
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 declaredFrames = 0;

    juce::int64 length() const { return reader->lengthInSamples; }
    bool truncated() const { return declaredFrames > reader->lengthInSamples; }
};

// Opens `file` (shown to the user as `shownPath`) or throws a RenderError naming why.
InputFile openInputFile (juce::AudioFormatManager& formats, const juce::File& file, const std::string& shownPath);

// The one-line warning for a file whose header promises more frames than it holds.
std::string truncationWarning (const InputFile& input, const std::string& shownPath);
