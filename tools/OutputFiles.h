#pragma once

#include <JuceHeader.h>

#include <memory>
#include <string>
#include <vector>

// A path as the user typed it (for messages) and the file it names.
struct UserPath
{
    std::string shown;
    juce::File file;

    bool isSet() const { return ! shown.empty(); }
};

UserPath userPath (const std::string& typed);
UserPath childPath (const UserPath& folder, const std::string& name);

enum class OutputFormat
{
    wav,
    flac,
    aiff
};

struct SampleFormat
{
    int bits = 32;
    bool floating = true;
};

// The format an output's extension names; throws a RenderError for any other extension.
OutputFormat outputFormatFor (const UserPath& path);
const char* extensionOf (OutputFormat format);

// --bits for `format` ("16", "24", "32f", or empty for the format's default).
SampleFormat sampleFormatFor (OutputFormat format, const std::string& bits);

// A file or folder without write permission in its mode or for this user: honoured even
// for a user whose rights would override the mode.
bool writeProtected (const juce::File& file);

// Refuses, before anything is rendered, an output that is one of the inputs (or a link
// to one), exists without `force`, is write-protected, or lies in a folder that is
// missing or cannot be written.
void checkOutputPath (const UserPath& output, const std::vector<juce::File>& inputs, bool force);

// Replaces `path` with `data` through a hidden partial file beside it.
void writeFileThroughPartial (const UserPath& path, const void* data, size_t size);

// An audio file written into a hidden partial file beside its path, which commit()
// moves into place; the partial goes when the object does, and on SIGINT/SIGTERM.
class AudioOutput
{
public:
    AudioOutput (const UserPath& path, OutputFormat format, SampleFormat sampleFormat, double sampleRate, int channels);
    ~AudioOutput();

    void write (const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void commit();

    struct Writer
    {
        virtual ~Writer() = default;
        virtual bool write (const juce::AudioBuffer<float>& buffer, int start, int numSamples) = 0;
        virtual bool finish() = 0;
    };

private:
    UserPath path;
    juce::File partial;
    int partialSlot = -1;
    std::unique_ptr<Writer> writer;
    bool committed = false;
};
