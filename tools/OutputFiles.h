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
// An existing recording as the single form's OUTPUT is most likely a second input: it is
// refused with a pointer to --out-dir, not to --force.
void checkOutputPath (const UserPath& output, const std::vector<juce::File>& inputs, bool force,
                      bool singleOutput = false);

// Whether writing `a` and `b` would touch one file: both name it (through a linked folder
// too), or one names the hidden partial file the other is written into first.
bool outputsCollide (const juce::File& a, const juce::File& b);

// The names under which an output may collide with another (see outputsCollide): its
// place and its partial file's, each with its folder's links resolved.
std::vector<juce::String> collisionNames (const juce::File& output);

class DescriptorStream;

// A hidden file beside `path` (".NAME.part") that becomes `path` when the run's outputs
// are committed. It is locked while this object lives, so that another run can tell it
// from a leftover; it goes when the object does unless it was moved, and on a signal.
class PartialFile
{
public:
    explicit PartialFile (const UserPath& path);
    ~PartialFile();
    PartialFile (const PartialFile&) = delete;
    PartialFile& operator= (const PartialFile&) = delete;

    const UserPath& target() const { return path; }
    const juce::File& file() const { return partial; }
    // A stream into the file through a descriptor of its own; several may be made in turn.
    std::unique_ptr<DescriptorStream> stream();
    void write (const void* data, size_t size);

private:
    friend void commitTogether (const std::vector<PartialFile*>& files, bool replace);
    UserPath path;
    juce::File partial;
    int slot = -1;
    int lockHandle = -1;
    bool moved = false;
};

// Removes the partial file of `path` that an earlier run left behind when it was stopped
// by something no handler sees (SIGKILL, a power cut); refuses one that a live run holds.
void removeLeftoverPartial (const UserPath& path);

// Moves every file into place, all of them or none: a signal that stops the process
// meanwhile waits until the last is in place, and a failure removes those already moved.
// Without `replace` a file that appeared since the checks (another run's, say) stays.
void commitTogether (const std::vector<PartialFile*>& files, bool replace);

// An audio file written into a partial file; finish() completes it, ready to commit.
class AudioOutput
{
public:
    AudioOutput (const UserPath& path, OutputFormat format, SampleFormat sampleFormat, double sampleRate, int channels);
    ~AudioOutput();

    void write (const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void finish();
    PartialFile& file() { return partial; }

    struct Writer
    {
        virtual ~Writer() = default;
        virtual bool write (const juce::AudioBuffer<float>& buffer, int start, int numSamples) = 0;
        virtual bool finish() = 0;
    };

private:
    PartialFile partial;
    std::unique_ptr<Writer> writer;
};
