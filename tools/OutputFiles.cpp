/*
 * Checks where output may go and writes it so that a finished file appears under its name in one
 * step. Data goes to a hidden, locked partial file beside the target; commitTogether renames a
 * run's partials into place, and a partial that was not moved is deleted by its PartialFile.
 * AudioOutput puts an audio writer on top of such a partial, either the framework's or
 * FloatAiffWriter, both writing through a DescriptorStream. The order is checkOutputPath,
 * construction, write, finish, then the commit, since a header is complete only after finish.
 * Failures leave through cannotWrite, which names the path as the user typed it.
 */
#include "OutputFiles.h"

#include "InputFile.h"
#include "PartialFiles.h"
#include "RenderSession.h"
#include "WavWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Writes through a descriptor of its own (a duplicate of the partial file's), buffered;
// never by the file's name, which a signal may already have removed.
class DescriptorStream : public juce::OutputStream
{
public:
    // Takes over the descriptor and closes it on destruction.
    explicit DescriptorStream (int h) : handle (h) {}
    ~DescriptorStream() override
    {
        // Buffered bytes still go out here, but an error at this point reaches nobody: whoever
        // needs the outcome must flush and ask failed() first.
        flush();
        ::close (handle);
    }

    bool failed() const { return error; }

    // Also asks the system to put the data on the disk, so that errors held back until then show
    // up before the file is renamed.
    void flush() override
    {
        drain();
        if (! error && ::fsync (handle) != 0)
            error = true;
    }

    // Counts bytes still in the buffer too, so it is the position the caller sees, not the
    // descriptor's.
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Buffered bytes belong at the old position and must be written before the seek moves it.
        drain();
        if (! error && ::lseek (handle, (off_t) newPosition, SEEK_SET) == (off_t) newPosition)
        {
            position = newPosition;
            return true;
        }
        return false;
    }

    bool write (const void* data, size_t size) override
    {
        // Emptying the buffer first keeps the bytes in order when a block over 64 KB bypasses it
        // below.
        if (pending.size() + size > 1 << 16)
            drain();
        if (size > 1 << 16)
            writeOut (static_cast<const char*> (data), size);
        else
            pending.insert (pending.end(), static_cast<const char*> (data), static_cast<const char*> (data) + size);
        position += (juce::int64) size;
        // Reports errors known so far; a block that was only buffered can still fail in a later
        // call or in flush.
        return ! error;
    }

private:
    void drain()
    {
        writeOut (pending.data(), pending.size());
        pending.clear();
    }

    void writeOut (const char* data, size_t size)
    {
        // write may take only part of the data, so the loop goes on with the rest. An error
        // sticks: once set, nothing more is written through this stream.
        while (size > 0 && ! error)
        {
            const auto n = ::write (handle, data, size);
            // Interrupted by a signal before anything was written, which is no failure.
            if (n < 0 && errno == EINTR)
                continue;
            // A result of 0 counts as an error as well, or the loop would spin without progress.
            error = n <= 0;
            data += std::max<ssize_t> (n, 0);
            size -= (size_t) std::max<ssize_t> (n, 0);
        }
    }

    int handle;
    std::vector<char> pending;
    juce::int64 position = 0;
    bool error = false;
};

namespace
{
// Compares device and inode after following links, so two different paths to one file match. False
// when either file is missing.
bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whatever the framework can open as audio, by its content.
bool holdsAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The container comes from the header, so a WAV or AIFF under another extension is still
    // recognised.
    const auto container = probeSampleLayout (file).container;
    return std::unique_ptr<juce::AudioFormatReader> (readerByContent (formats, file, container)) != nullptr;
}

// "song.wav" gives ".song.wav.part". Staying in the same folder keeps both names on one file
// system, which the rename needs.
juce::File partialFor (const juce::File& file) { return file.getSiblingFile ("." + file.getFileName() + ".part"); }

// Where `file` is written: its folder with every link resolved, then its own name (which a
// rename replaces, link or not, so it is not followed).
juce::String writtenPlace (const juce::File& file)
{
    // With a null buffer realpath allocates the result, which is freed below. It fails when the
    // folder does not exist, and the path is then used unresolved.
    char* folder = ::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), nullptr);
    if (folder == nullptr)
        return file.getFullPathName();
    const auto place = juce::File (juce::String::fromUTF8 (folder)).getChildFile (file.getFileName());
    std::free (folder);
    return place.getFullPathName();
}

[[noreturn]] void cannotWrite (const UserPath& path, const std::string& why)
{
    fail ("cannot write " + path.shown + ": " + why);
}

// A rename that, without `replace`, leaves a file already at `to` (EEXIST), as atomically.
bool moveIntoPlace (const char* from, const char* to, bool replace)
{
    // On failure errno tells the caller why, so nothing may disturb it between the failing call
    // and the return.
    if (replace)
        return ::rename (from, to) == 0;
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // These two mean that the file system or the kernel lacks the flag; other errors, a taken name
    // among them, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without it: a second link fails the same way where the name is taken.
    if (::link (from, to) == 0)
    {
        ::unlink (from);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Nor links (a network share): a look just before the move is what is left.
    struct stat s
    {
    };
    // lstat and not stat, so that a link pointing nowhere also counts as a taken name.
    if (::lstat (to, &s) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return ::rename (from, to) == 0;
}

// Must be called straight after the failing call, before anything else can change errno.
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
    FloatAiffWriter (std::unique_ptr<DescriptorStream> s, double sampleRate, int numChannels)
        : stream (std::move (s)), channels (numChannels)
    {
        // A first header with zero frames reserves the 72 bytes in front of the samples; finish()
        // goes back and overwrites it with the real count.
        writeHeader (sampleRate);
    }

    bool write (const juce::AudioBuffer<float>& buffer, int start, int numSamples) override
    {
        // Interleaves the channels frame by frame, as AIFF stores them.
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < channels; ++c)
                stream->writeFloatBigEndian (buffer.getSample (c, start + i));
        frames += numSamples;
        return ! stream->failed();
    }

    bool finish() override
    {
        // The second header has the same length as the first, so the samples behind it stay
        // untouched. After an earlier write error the rewrite does nothing and the result is
        // false. The stream is gone afterwards, so neither write() nor finish() may follow.
        stream->setPosition (0);
        writeHeader (rate);
        stream->flush();
        const bool ok = ! stream->failed();
        stream.reset();
        return ok;
    }

private:
    void writeHeader (double sampleRate)
    {
        rate = sampleRate;
        const auto dataBytes = (juce::int64) frames * channels * 4;
        stream->write ("FORM", 4);
        // Counts what follows this field: form type 4, FVER 12, COMM 32, SSND header 16 and the
        // samples. 1000 stereo frames are 8000 bytes of samples, giving 8064 here and 8008 in
        // SSND. Samples take 4 bytes each, so no pad byte is needed.
        stream->writeIntBigEndian ((int) (4 + 12 + 32 + 16 + dataBytes));
        stream->write ("AIFCFVER", 8);
        stream->writeIntBigEndian (4);
        stream->writeIntBigEndian ((int) 0xa2805140);
        stream->write ("COMM", 4);
        // 2 bytes of channels, 4 of frames, 2 of bits, 10 of rate, 4 of compression type and 2 of
        // empty name.
        stream->writeIntBigEndian (24);
        stream->writeShortBigEndian ((short) channels);
        stream->writeIntBigEndian ((int) frames);
        stream->writeShortBigEndian (32);
        // 80-bit extended sample rate: exponent, then the 64-bit mantissa with its top bit set.
        int exponent = 0;
        // frexp gives a fraction from 0.5 up to 1, where the format wants 1 up to 2, hence the
        // exponent less one. 48000 is 0.732421875 * 2^16, stored as 16 - 1 + 16383 = 16398. Scaled
        // by 2^64 the fraction has bit 63 set, which is too large for a signed integer, so the
        // cast goes through the unsigned type.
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

    std::unique_ptr<DescriptorStream> stream;
    int channels;
    double rate = 48000.0;
    juce::int64 frames = 0;
};
} // namespace

std::vector<juce::String> collisionNames (const juce::File& output)
{
    // The final name first, the partial's second; outputsCollide relies on this order.
    return { writtenPlace (output), writtenPlace (partialFor (output)) };
}

bool outputsCollide (const juce::File& a, const juce::File& b)
{
    const auto namesOfA = collisionNames (a);
    const auto namesOfB = collisionNames (b);
    // Two outputs clash when they share a final name or when one's final name is the other's
    // partial, as ".a.wav.part" is for "a.wav". The partials need no comparison of their own: they
    // are equal only when the final names are.
    return namesOfA[0] == namesOfB[0] || namesOfA[0] == namesOfB[1] || namesOfA[1] == namesOfB[0];
}

bool writeProtected (const juce::File& file)
{
    struct stat s
    {
    };
    // A file that is missing or cannot be examined does not count as protected; other checks deal
    // with it.
    if (::stat (file.getFullPathName().toRawUTF8(), &s) != 0)
        return false;
    // A rename needs write permission on the folder only and would replace a read-only file, so
    // its protection has to be looked up. The mode bits are tested as well because access() grants
    // root nearly everything.
    return (s.st_mode & 0222) == 0 || ::access (file.getFullPathName().toRawUTF8(), W_OK) != 0;
}

UserPath userPath (const std::string& typed)
{
    if (typed.empty())
        return {};
    // Keeps the typed text for messages beside the resolved file. getChildFile leaves an absolute
    // path as it is and resolves a relative one against the working directory.
    return { typed, juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (typed)) };
}

UserPath childPath (const UserPath& folder, const std::string& name)
{
    // Avoids a doubled slash in messages: "out" and "out/" both give "out/a.wav".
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
    // Only "16" and "24" are matched; other text falls through to the format's default, 24 bits
    // for FLAC and 32-bit float for WAV and AIFF. The text is not validated here.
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

void checkOutputPath (const UserPath& output, const std::vector<juce::File>& inputs, bool force, bool singleOutput)
{
    // Equal paths are caught even when nothing exists there yet; sameFile adds links and other
    // spellings of an existing file.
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
        // Only picks a more helpful message, since the next check refuses the file anyway. With a
        // single output, the last of several inputs may have been taken for it.
        if (! force && singleOutput && holdsAudio (output.file))
            cannotWrite (output, "the file exists and holds audio (several inputs need --out-dir DIR)");
        if (! force)
            cannotWrite (output, "the file exists (--force replaces it)");
    }
    else if (struct stat s {}; ! force && ::lstat (output.file.getFullPathName().toRawUTF8(), &s) == 0)
        cannotWrite (output, "a link to a missing file is there (--force replaces it)"); // as the commit would find
    // The partial is created and renamed in this folder, so replacing an existing file needs write
    // access here too.
    if (writeProtected (folder))
        cannotWrite (output, "permission denied");
}

PartialFile::PartialFile (const UserPath& p) : path (p), partial (partialFor (p.file))
{
    // Clears what a stopped run left behind, or refuses when a live run holds it; otherwise the
    // creation below would fail on the existing name.
    removeLeftoverPartial (path);
    lockHandle = partialfiles::create (partial, slot);
    // EEXIST: another run made it since the leftover check, and holds it.
    if (lockHandle < 0)
        cannotWrite (path, errno == EINTR    ? "the run was stopped"
                           : errno == EEXIST ? "another run is writing it"
                                             : systemReason());
}

std::unique_ptr<DescriptorStream> PartialFile::stream()
{
    // The duplicate shares the open file with lockHandle, so closing the stream leaves the
    // original descriptor, and a lock held through it, in place. Close-on-exec keeps it out of
    // programs started later.
    const int handle = ::fcntl (lockHandle, F_DUPFD_CLOEXEC, 0);
    if (handle < 0)
        cannotWrite (path, systemReason());
    return std::make_unique<DescriptorStream> (handle);
}

PartialFile::~PartialFile()
{
    // Deletes before the lock is let go below. The other way round, another run could take the
    // partial for a leftover and create its own under this name, which would then be deleted here.
    if (! moved)
        partial.deleteFile();
    partialfiles::forget (slot);
    if (lockHandle >= 0)
        ::close (lockHandle);
}

void PartialFile::write (const void* data, size_t size)
{
    auto out = stream();
    // The data may still be in the buffer when write() returns true, so the flush comes before
    // failed() is asked.
    if (! (out->write (data, size) && (out->flush(), ! out->failed())))
        cannotWrite (path, "writing failed (is the disk full?)");
}

void removeLeftoverPartial (const UserPath& path)
{
    const auto name = partialFor (path.file).getFullPathName().toStdString();
    struct stat s
    {
    };
    if (::lstat (name.c_str(), &s) != 0 || ! S_ISREG (s.st_mode))
        return; // none, or not one of ours: creating the partial then says why
    // The flags cover a change since lstat: a link put there is not followed, and a pipe does not
    // make the open wait. When the open fails, creating the partial reports the reason.
    const int handle = ::open (name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return;
    // The writer's lock goes with its process: a lock that is free marks a leftover.
    const bool leftover = ::flock (handle, LOCK_EX | LOCK_NB) == 0;
    // Unlinked while this handle still holds the lock, so another run checking the same name
    // meanwhile sees it as taken.
    if (leftover)
        ::unlink (name.c_str());
    ::close (handle);
    if (! leftover)
        cannotWrite (path, "another run is writing it");
}

void commitTogether (const std::vector<PartialFile*>& files, bool replace)
{
    // Lives until the function returns, so the whole set of renames falls within one commit.
    const partialfiles::ScopedCommit commit;
    if (! commit.proceeds() && ! files.empty())
        cannotWrite (files.front()->path, "the run was stopped");
    for (size_t i = 0; i < files.size(); ++i)
    {
        auto& f = *files[i];
        if (moveIntoPlace (f.partial.getFullPathName().toRawUTF8(), f.path.file.getFullPathName().toRawUTF8(), replace))
        {
            // From here the partial's name is gone, and the destructor must not try to delete it.
            f.moved = true;
            continue;
        }
        // Read before the deletions below, which can change errno.
        const auto reason = errno == EEXIST ? "the file exists (--force replaces it)" : systemReason();
        // Takes back the files already moved, so a failed commit does not leave part of a set: if
        // the third rename fails, the first two outputs are deleted.
        for (size_t j = 0; j < i; ++j)
            files[j]->path.file.deleteFile();
        cannotWrite (f.path, reason);
    }
}

AudioOutput::AudioOutput (const UserPath& p, OutputFormat format, SampleFormat sampleFormat, double sampleRate,
                          int channels)
    : partial (p)
{
    // If the constructor throws from here on, the partial member is already complete, so its
    // destructor still removes the file.
    auto stream = partial.stream();
    // 32-bit float AIFF is the one combination the framework cannot write; integer AIFF goes
    // through it like WAV and FLAC.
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
        cannotWrite (p, std::string ("the ") + extensionOf (format) + " writer refused "
                            + std::to_string (sampleFormat.bits) + " bits at " + juce::String (sampleRate).toStdString()
                            + " Hz");
    writer = std::make_unique<FrameworkWriter> (std::move (w));
}

// The writer goes first because it may still write its header on the way out, and its stream
// should be closed before the partial is deleted and its lock released.
AudioOutput::~AudioOutput() { writer.reset(); }

void AudioOutput::write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // An empty block is skipped without asking the writer, so it cannot be reported as a failed
    // write.
    if (numSamples > 0 && ! writer->write (buffer, start, numSamples))
        cannotWrite (partial.target(), "writing failed (is the disk full?)");
}

void AudioOutput::finish()
{
    // Has to come before the commit and ends writing: both kinds of writer let go of their stream
    // here.
    if (! writer->finish())
        cannotWrite (partial.target(), "writing failed (is the disk full?)");
}
