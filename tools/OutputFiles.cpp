#include "OutputFiles.h"

#include "PartialFiles.h"
#include "RenderSession.h"
#include "WavWriter.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::File partialFor (const juce::File& file) { return file.getSiblingFile ("." + file.getFileName() + ".part"); }

[[noreturn]] void cannotWrite (const UserPath& path, const std::string& why)
{
    fail ("cannot write " + path.shown + ": " + why);
}

std::string systemReason() { return errno == EACCES || errno == EPERM ? "permission denied" : std::strerror (errno); }

class FrameworkWriter : public AudioOutput::Writer
{
public:
    explicit FrameworkWriter (std::unique_ptr<juce::AudioFormatWriter> w) : writer (std::move (w)) {}
    bool write (const juce::AudioBuffer<float>& buffer, int start, int numSamples) override
    {
        return writer->writeFromAudioSampleBuffer (buffer, start, numSamples);
    }
    // The writer completes its header when it goes; write() has reported any failure.
    bool finish() override
    {
        writer.reset();
        return true;
    }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// AIFF-C with big-endian 32-bit float samples ('fl32'), which the framework reads but does not write.
class FloatAiffWriter : public AudioOutput::Writer
{
public:
    FloatAiffWriter (std::unique_ptr<juce::FileOutputStream> s, double sampleRate, int numChannels)
        : stream (std::move (s)), channels (numChannels)
    {
        writeHeader (sampleRate);
    }

    bool write (const juce::AudioBuffer<float>& buffer, int start, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < channels; ++c)
                stream->writeFloatBigEndian (buffer.getSample (c, start + i));
        frames += numSamples;
        return ! stream->getStatus().failed();
    }

    bool finish() override
    {
        stream->setPosition (0);
        writeHeader (rate);
        stream->flush();
        const bool ok = ! stream->getStatus().failed();
        stream.reset();
        return ok;
    }

private:
    void writeHeader (double sampleRate)
    {
        rate = sampleRate;
        const auto dataBytes = (juce::int64) frames * channels * 4;
        stream->write ("FORM", 4);
        stream->writeIntBigEndian ((int) (4 + 12 + 32 + 16 + dataBytes));
        stream->write ("AIFCFVER", 8);
        stream->writeIntBigEndian (4);
        stream->writeIntBigEndian ((int) 0xa2805140);
        stream->write ("COMM", 4);
        stream->writeIntBigEndian (24);
        stream->writeShortBigEndian ((short) channels);
        stream->writeIntBigEndian ((int) frames);
        stream->writeShortBigEndian (32);
        // 80-bit extended sample rate: exponent, then the 64-bit mantissa with its top bit set.
        int exponent = 0;
        const double mantissa = std::frexp (sampleRate, &exponent);
        stream->writeShortBigEndian ((short) (exponent - 1 + 16383));
        stream->writeInt64BigEndian ((juce::int64) (juce::uint64) std::ldexp (mantissa, 64));
        stream->write ("fl32", 4);
        stream->writeShortBigEndian (0); // empty name, padded
        stream->write ("SSND", 4);
        stream->writeIntBigEndian ((int) (8 + dataBytes));
        stream->writeIntBigEndian (0);
        stream->writeIntBigEndian (0);
    }

    std::unique_ptr<juce::FileOutputStream> stream;
    int channels;
    double rate = 48000.0;
    juce::int64 frames = 0;
};
} // namespace

bool writeProtected (const juce::File& file)
{
    struct stat s
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &s) != 0)
        return false;
    return (s.st_mode & 0222) == 0 || ::access (file.getFullPathName().toRawUTF8(), W_OK) != 0;
}

UserPath userPath (const std::string& typed)
{
    if (typed.empty())
        return {};
    return { typed, juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (typed)) };
}

UserPath childPath (const UserPath& folder, const std::string& name)
{
    const bool slash = ! folder.shown.empty() && folder.shown.back() == '/';
    return { folder.shown + (slash ? "" : "/") + name, folder.file.getChildFile (juce::String (name)) };
}

OutputFormat outputFormatFor (const UserPath& path)
{
    const auto extension = path.file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        return OutputFormat::wav;
    if (extension == ".flac")
        return OutputFormat::flac;
    if (extension == ".aif" || extension == ".aiff")
        return OutputFormat::aiff;
    fail ("cannot write " + path.shown + ": the output's extension must be .wav, .flac, .aif or .aiff");
}

const char* extensionOf (OutputFormat format)
{
    return format == OutputFormat::flac ? "flac" : format == OutputFormat::aiff ? "aiff" : "wav";
}

SampleFormat sampleFormatFor (OutputFormat format, const std::string& bits)
{
    if (bits == "16" || bits == "24")
        return { bits == "16" ? 16 : 24, false };
    if (format == OutputFormat::flac)
    {
        if (bits == "32f")
            fail ("FLAC takes 16 or 24 bits, not 32-bit float");
        return { 24, false };
    }
    return { 32, true };
}

void checkOutputPath (const UserPath& output, const std::vector<juce::File>& inputs, bool force)
{
    for (const auto& input : inputs)
        if (output.file == input || sameFile (output.file, input))
            cannotWrite (output, "it is an input file");

    const auto folder = output.file.getParentDirectory();
    if (! folder.isDirectory())
        cannotWrite (output, "no such folder");
    if (output.file.isDirectory())
        cannotWrite (output, "it is a folder");
    if (output.file.exists())
    {
        if (writeProtected (output.file))
            cannotWrite (output, "permission denied (the file is write-protected)");
        if (! force)
            cannotWrite (output, "the file exists (--force replaces it)");
    }
    if (writeProtected (folder))
        cannotWrite (output, "permission denied");
}

void writeFileThroughPartial (const UserPath& path, const void* data, size_t size)
{
    const auto partial = partialFor (path.file);
    const int slot = partialfiles::add (partial);
    partial.deleteFile();
    bool written = false;
    {
        juce::FileOutputStream out (partial); // itself, not through another temporary file
        written = out.openedOk() && out.write (data, size) && (out.flush(), ! out.getStatus().failed());
    }
    const bool moved =
        written && ::rename (partial.getFullPathName().toRawUTF8(), path.file.getFullPathName().toRawUTF8()) == 0;
    const auto reason = systemReason();
    partial.deleteFile();
    partialfiles::forget (slot);
    if (! moved)
        cannotWrite (path, written ? reason : "cannot create the file");
}

AudioOutput::AudioOutput (const UserPath& p, OutputFormat format, SampleFormat sampleFormat, double sampleRate,
                          int channels)
    : path (p), partial (partialFor (p.file)), partialSlot (partialfiles::add (partial))
{
    partial.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (partial);
    if (! stream->openedOk())
        cannotWrite (path, stream->getStatus().getErrorMessage().containsIgnoreCase ("permission")
                               ? "permission denied"
                               : stream->getStatus().getErrorMessage().toStdString());
    if (format == OutputFormat::aiff && sampleFormat.floating)
    {
        writer = std::make_unique<FloatAiffWriter> (std::move (stream), sampleRate, channels);
        return;
    }

    std::unique_ptr<juce::AudioFormat> framework;
    if (format == OutputFormat::wav)
        framework = std::make_unique<juce::WavAudioFormat>();
    else if (format == OutputFormat::flac)
        framework = std::make_unique<juce::FlacAudioFormat>();
    else
        framework = std::make_unique<juce::AiffAudioFormat>();
    auto w = createFormatWriter (*framework, std::move (stream), sampleRate, channels, sampleFormat.bits);
    if (w == nullptr)
        cannotWrite (path, std::string ("the ") + extensionOf (format) + " writer refused "
                               + std::to_string (sampleFormat.bits) + " bits at "
                               + juce::String (sampleRate).toStdString() + " Hz");
    writer = std::make_unique<FrameworkWriter> (std::move (w));
}

AudioOutput::~AudioOutput()
{
    writer.reset();
    if (! committed)
        partial.deleteFile();
    partialfiles::forget (partialSlot);
}

void AudioOutput::write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (numSamples > 0 && ! writer->write (buffer, start, numSamples))
        cannotWrite (path, "writing failed (is the disk full?)");
}

void AudioOutput::commit()
{
    if (! writer->finish())
        cannotWrite (path, "writing failed (is the disk full?)");
    if (::rename (partial.getFullPathName().toRawUTF8(), path.file.getFullPathName().toRawUTF8()) != 0)
        cannotWrite (path, systemReason());
    committed = true;
}
