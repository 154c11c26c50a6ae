// The renderer against input files whose headers lie, are cut short or hold
// sample formats the readers do not take; and stopped by a signal mid-render.
#include "AudioFiles.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

float testSample (int frame, int channel) { return 0.5f * std::sin (0.05f * (float) frame + (float) channel); }

// A hand-made WAV: `claimedBytes` < 0 means the data chunk states its real size;
// `missingBytes` are cut off the end of the file.
juce::MemoryBlock craftWav (int formatTag, int bits, int channels, int frames, juce::int64 claimedBytes = -1,
                            int missingBytes = 0)
{
    juce::MemoryOutputStream data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double v = testSample (i, c);
            if (formatTag == 3 && bits == 64)
                data.writeDouble (v);
            else if (formatTag == 3)
                data.writeFloat ((float) v);
            else if (bits == 16)
                data.writeShort ((short) std::lround (v * 32767.0));
            else
                for (int b = 0; b < bits / 8; ++b)
                    data.writeByte ((char) (b * 37 + i));
        }

    const int frameBytes = channels * bits / 8;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (0); // patched below
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt (44100);
    out.writeInt (44100 * frameBytes);
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) (juce::uint32) (claimedBytes < 0 ? (juce::int64) data.getDataSize() : claimedBytes));
    out << data.getMemoryBlock();

    juce::MemoryBlock block (out.getData(), out.getDataSize() - (size_t) missingBytes);
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (out.getDataSize() - 8));
    block.copyFrom (&riffSize, 4, 4);
    return block;
}

void writeExtended (juce::MemoryOutputStream& out, double value)
{
    const int exponent = (int) std::floor (std::log2 (value));
    out.writeShortBigEndian ((short) (exponent + 16383));
    out.writeInt64BigEndian ((juce::int64) (juce::uint64) std::ldexp (value, 63 - exponent));
}

// A hand-made AIFF (or AIFF-C with `compression`); samples are stored in whole bytes.
// `claimedFrames` < 0 means the header states the real count.
juce::MemoryBlock craftAiff (int bits, int channels, int frames, const char* compression = nullptr,
                             juce::int64 claimedFrames = -1)
{
    const int sampleBytes = (bits + 7) / 8;
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian ((short) channels);
    comm.writeIntBigEndian ((int) (juce::uint32) (claimedFrames < 0 ? frames : claimedFrames));
    comm.writeShortBigEndian ((short) bits);
    writeExtended (comm, 44100.0);
    if (compression != nullptr)
    {
        comm.write (compression, 4);
        comm.writeByte (0);
        comm.writeByte (0);
    }

    juce::MemoryOutputStream ssnd;
    ssnd.writeIntBigEndian (0);
    ssnd.writeIntBigEndian (0);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            if (bits == 64)
                ssnd.writeDoubleBigEndian (testSample (i, c));
            else if (bits == 16)
                ssnd.writeShortBigEndian ((short) std::lround (testSample (i, c) * 32767.0));
            else
                for (int b = 0; b < sampleBytes; ++b)
                    ssnd.writeByte ((char) 0x55);
        }

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + 8 + comm.getDataSize() + 8 + ssnd.getDataSize()));
    out.write (compression != nullptr ? "AIFC" : "AIFF", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian ((int) comm.getDataSize());
    out << comm.getMemoryBlock();
    out.write ("SSND", 4);
    out.writeIntBigEndian ((int) ssnd.getDataSize());
    out << ssnd.getMemoryBlock();
    return out.getMemoryBlock();
}

int countLines (const std::string& text) { return (int) std::count (text.begin(), text.end(), '\n'); }

// A FLAC of testSample made by the framework's encoder, 16 bits at 44.1 kHz.
juce::MemoryBlock encodeFlac (int channels, int frames)
{
    testaudio::TempFolder temp;
    const auto file = temp.file ("made.flac");
    {
        juce::AudioBuffer<float> audio (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, testSample (i, c));
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (
            new juce::FileOutputStream (file), 44100.0, (unsigned int) channels, 16, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, frames))
            ADD_FAILURE() << "cannot encode a FLAC file";
    }
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// The 36-bit sample count of a FLAC's stream information, which follows the "fLaC"
// marker and its block header, 13.5 bytes into the block.
juce::uint64 flacTotalSamples (const juce::MemoryBlock& flac)
{
    const auto* b = static_cast<const juce::uint8*> (flac.getData()) + 21;
    juce::uint64 total = b[0] & 0x0fu;
    for (int i = 1; i <= 4; ++i)
        total = (total << 8) | b[i];
    return total;
}

juce::MemoryBlock withFlacTotalSamples (juce::MemoryBlock flac, juce::uint64 total)
{
    auto* b = static_cast<juce::uint8*> (flac.getData()) + 21;
    b[0] = (juce::uint8) ((b[0] & 0xf0u) | ((total >> 32) & 0x0fu));
    for (int i = 1; i <= 4; ++i)
        b[i] = (juce::uint8) (total >> (8 * (4 - i)));
    return flac;
}

juce::MemoryBlock firstHalf (const juce::MemoryBlock& data) { return { data.getData(), data.getSize() / 2 }; }

// The file behind an ID3v2 tag of 300 bytes of padding (its size in four 7-bit bytes).
juce::MemoryBlock behindAnId3Tag (const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream out;
    out.write ("ID3\x04\x00\x00", 6);
    for (const int byte : { 0, 0, 300 >> 7, 300 & 0x7f })
        out.writeByte ((char) byte);
    for (int i = 0; i < 300; ++i)
        out.writeByte (0);
    out << data;
    return out.getMemoryBlock();
}

struct LyingHeader
{
    const char* what;
    juce::MemoryBlock file;
    const char* name;
    int heldFrames; // < 0: at least -heldFrames, less than the file promises, as the decoder delivers them
    juce::int64 promisedFrames;
};

// Bypassed, so that the output must be the input sample for sample (the bypass mix rounds).
// Every frame rendered is one the file holds: no silence stands in for what is missing.
TEST (RendererInput, RendersOnlyTheFramesAFileHoldsAndWarnsWhenItIsTruncated)
{
    const auto flac = encodeFlac (2, 44100);
    ASSERT_EQ (flacTotalSamples (flac), 44100u) << "the encoder stores the length";
    const LyingHeader cases[] = {
        { "data chunk claiming 4 GB", craftWav (1, 16, 1, 2400, 0xfffffff0), "in.wav", 2400, 0xfffffff0 / 2 },
        { "file cut inside its data", craftWav (1, 16, 2, 4800, -1, 4001), "in.wav", 3799, 4800 },
        { "AIFF claiming 2^31 frames", craftAiff (16, 1, 480, nullptr, 0x80000000), "in.aif", 480, 0x80000000 },
        { "AIFF claiming 2^32 - 1 frames", craftAiff (16, 2, 480, nullptr, 0xffffffff), "in.aif", 480, 0xffffffff },
        { "FLAC claiming ten times its length", withFlacTotalSamples (flac, 441000), "in.flac", 44100, 441000 },
        { "FLAC claiming 2^36 - 1 samples", withFlacTotalSamples (flac, (1ull << 36) - 1), "in.flac", 44100,
          (juce::int64) (1ull << 36) - 1 },
        { "FLAC cut in half", firstHalf (flac), "in.flac", -15000, 44100 },
        { "FLAC behind an ID3 tag claiming ten times its length", behindAnId3Tag (withFlacTotalSamples (flac, 441000)),
          "in.flac", 44100, 441000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testaudio::TempFolder temp;
        const auto in = temp.file (c.name);
        const auto out = temp.file ("out.wav");
        in.replaceWithData (c.file.getData(), c.file.getSize());

        std::string text;
        ASSERT_EQ (testaudio::runRenderer ({ path (in), path (out), "--set", "bypass=1" }, &text), 0) << text;
        EXPECT_EQ (countLines (text), 1) << text;
        EXPECT_NE (text.find ("warning: " + path (in) + " is truncated: its header promises "
                              + std::to_string (c.promisedFrames) + " frames"),
                   std::string::npos)
            << text;

        const auto rendered = testaudio::readFile (out);
        const int length = (int) rendered.length();
        if (c.heldFrames >= 0)
            ASSERT_EQ (length, c.heldFrames);
        else
        {
            ASSERT_GE (length, -c.heldFrames);
            ASSERT_LT (length, c.promisedFrames);
        }
        EXPECT_NE (text.find ("the file holds " + std::to_string (length) + " "), std::string::npos) << text;
        for (size_t ch = 0; ch < rendered.channels.size(); ++ch)
            for (int i = 0; i < length; i += (i + 7 < length ? 7 : 1))
                ASSERT_NEAR (rendered.channels[ch][(size_t) i], testSample (i, (int) ch), 1.0f / 32000.0f) << i;
    }
}

// Complete files of each container and sample format the framework's readers do not take
// (64-bit float), a FLAC whose header leaves the length unset, and files whose extension
// names another format or none: whole, sample for sample.
TEST (RendererInput, RendersACompleteFileWholeWithoutAWarning)
{
    const auto flac = encodeFlac (1, 30000);
    constexpr float sixteenBits = 1.0f / 32000.0f;
    const struct
    {
        const char* what;
        juce::MemoryBlock file;
        const char* name;
        int channels, frames;
        float tolerance;
    } cases[] = {
        { "WAV", craftWav (1, 16, 2, 3000), "in.wav", 2, 3000, sixteenBits },
        { "AIFF", craftAiff (16, 2, 3000), "in.aif", 2, 3000, sixteenBits },
        { "FLAC", flac, "in.flac", 1, 30000, sixteenBits },
        { "FLAC without its length", withFlacTotalSamples (flac, 0), "in.flac", 1, 30000, sixteenBits },
        { "64-bit float WAV", craftWav (3, 64, 2, 3000), "in.wav", 2, 3000, 1e-6f },
        { "64-bit float AIFF-C", craftAiff (64, 2, 3000, "fl64"), "in.aif", 2, 3000, 1e-6f },
        { "AIFF-C as .aifc", craftAiff (16, 2, 3000, "twos"), "in.aifc", 2, 3000, sixteenBits },
        { "WAV named .aiff", craftWav (1, 16, 2, 3000), "in.aiff", 2, 3000, sixteenBits },
        { "AIFF named .wav", craftAiff (16, 1, 3000), "in.wav", 1, 3000, sixteenBits },
        { "FLAC named .wav", flac, "in.wav", 1, 30000, sixteenBits },
        { "WAV without an extension", craftWav (1, 16, 1, 3000), "take3", 1, 3000, sixteenBits },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testaudio::TempFolder temp;
        const auto in = temp.file (c.name);
        const auto out = temp.file ("out.wav");
        in.replaceWithData (c.file.getData(), c.file.getSize());

        std::string text;
        ASSERT_EQ (testaudio::runRenderer ({ path (in), path (out), "--set", "bypass=1" }, &text), 0) << text;
        EXPECT_EQ (text, "") << "no warning for a complete file";
        const auto rendered = testaudio::readFile (out);
        ASSERT_EQ ((int) rendered.channels.size(), c.channels);
        ASSERT_EQ ((int) rendered.length(), c.frames);
        EXPECT_EQ (rendered.sampleRate, 44100.0);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_NEAR (rendered.channels[(size_t) ch][(size_t) i], testSample (i, ch), c.tolerance)
                    << "channel " << ch << " frame " << i;
    }
}

// A state file is at most the framework's envelope around the largest document the state
// reader takes: a larger one is refused by its size, before a byte of it is read.
TEST (RendererInput, AStateFileTooLargeForAnyStateIsRefusedByItsSize)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    const auto wav = craftWav (1, 16, 1, 2000);
    in.replaceWithData (wav.getData(), wav.getSize());
    const auto state = temp.file ("big.state");
    {
        juce::FileOutputStream stream (state);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (stream.setPosition ((juce::int64) 1200 * 1024 * 1024)); // sparse: no disk is used
        stream.writeByte (0);
    }

    std::string text;
    EXPECT_EQ (testaudio::runRenderer ({ path (in), path (temp.file ("out.wav")), "--state", path (state) }, &text), 1);
    EXPECT_EQ (countLines (text), 1) << text;
    EXPECT_EQ (text, "sedna-render: error: cannot read " + path (state)
                         + ": too large for a session state (1.2 GB; a state is at most 1 MB)\n");
    EXPECT_FALSE (temp.file ("out.wav").exists());
}

// A named pipe that a thread fills with `bytes` once a reader opens it: a file with no size
// to check before it is read, as `--state <(ssh studio cat take.state)` gives.
class FilledPipe
{
public:
    FilledPipe (const juce::File& f, const juce::MemoryBlock& bytes) : file (f), data (bytes)
    {
        created = ::mkfifo (path (file).c_str(), 0600) == 0;
        if (created)
            writer = std::thread ([this] { fill(); });
    }

    // Readers that drain what is there and leave let a writer end that no reader came for.
    ~FilledPipe()
    {
        while (created && ! filled.load())
        {
            const int handle = ::open (path (file).c_str(), O_RDONLY | O_NONBLOCK);
            char sink[4096];
            while (handle >= 0 && ::read (handle, sink, sizeof sink) > 0)
            {
            }
            if (handle >= 0)
                ::close (handle);
            std::this_thread::yield();
        }
        if (writer.joinable())
            writer.join();
    }

    bool created = false;

private:
    void fill()
    {
        sigset_t pipeSignal;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr); // a reader that stops early: EPIPE, not a signal
        const int handle = ::open (path (file).c_str(), O_WRONLY);
        const auto* bytes = static_cast<const char*> (data.getData());
        for (size_t done = 0; handle >= 0 && done < data.getSize();)
        {
            const auto n = ::write (handle, bytes + done, data.getSize() - done);
            if (n <= 0)
                break;
            done += (size_t) n;
        }
        if (handle >= 0)
            ::close (handle);
        filled.store (true);
    }

    juce::File file;
    juce::MemoryBlock data;
    std::thread writer;
    std::atomic<bool> filled { false };
};

struct PipedFile
{
    const char* what;
    const char* option; // --state or --profile
    enum Content
    {
        written, // what the renderer wrote for the option
        tooLarge // 3 MB
    } content;
    const char* error; // after "cannot read <the pipe>: "; nullptr: read as from a file
};

void PrintTo (const PipedFile& c, std::ostream* os) { *os << c.what; }

class RendererPipedInput : public ::testing::TestWithParam<PipedFile>
{
};

// Read through a pipe, a state or profile renders as the same file read from disk does; one
// larger than any is refused once the limit is read, not after the whole of it.
TEST_P (RendererPipedInput, IsReadUpToTheLimitAsAFileOfThatSizeIs)
{
    const auto& c = GetParam();
    const bool state = std::string (c.option) == "--state";
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    const auto wav = craftWav (3, 32, 2, 4800);
    in.replaceWithData (wav.getData(), wav.getSize());
    const auto saved = temp.file (state ? "saved.state" : "saved.sdnp");
    ASSERT_EQ (testaudio::runRenderer ({ path (in), path (temp.file ("first.wav")), "--set", "lift=80%",
                                         state ? "--save-state" : "--learn", path (saved) }),
               0);
    juce::MemoryBlock bytes;
    if (c.content == PipedFile::written)
        ASSERT_TRUE (saved.loadFileAsData (bytes));
    else
        bytes.setSize (3 << 20, true);

    const auto pipe = temp.file ("pipe");
    std::string text;
    int exitCode = 0;
    {
        FilledPipe filled (pipe, bytes);
        ASSERT_TRUE (filled.created);
        exitCode = testaudio::runRenderer ({ path (in), path (temp.file ("piped.wav")), c.option, path (pipe) }, &text);
    }
    if (c.error != nullptr)
    {
        EXPECT_EQ (exitCode, 1);
        EXPECT_EQ (text, "sedna-render: error: cannot read " + path (pipe) + ": " + c.error + "\n");
        EXPECT_FALSE (temp.file ("piped.wav").exists());
        return;
    }
    ASSERT_EQ (exitCode, 0) << text;
    ASSERT_EQ (testaudio::runRenderer ({ path (in), path (temp.file ("disk.wav")), c.option, path (saved) }), 0);
    juce::MemoryBlock piped, disk;
    ASSERT_TRUE (temp.file ("piped.wav").loadFileAsData (piped));
    ASSERT_TRUE (temp.file ("disk.wav").loadFileAsData (disk));
    EXPECT_TRUE (piped == disk) << "the piped file rendered otherwise than the file on disk";
}

INSTANTIATE_TEST_SUITE_P (Pipes, RendererPipedInput,
                          ::testing::Values (PipedFile { "a state", "--state", PipedFile::written, nullptr },
                                             PipedFile { "a state larger than any", "--state", PipedFile::tooLarge,
                                                         "too large for a session state (a state is at most 1 MB)" },
                                             PipedFile { "a profile", "--profile", PipedFile::written, nullptr },
                                             PipedFile {
                                                 "a profile larger than any", "--profile", PipedFile::tooLarge,
                                                 "not a profile file (a KavoSednaProfile element with 256 bands)" }),
                          testnames::Printed());

// The readers seek back to the header: a recording through a pipe is refused as one, not
// for a header the renderer could not go back to.
TEST (RendererInput, AnInputThroughAPipeIsRefusedAsAPipe)
{
    testaudio::TempFolder temp;
    const auto pipe = temp.file ("take.wav");
    std::string text;
    int exitCode = 0;
    {
        FilledPipe filled (pipe, craftWav (1, 16, 2, 3000));
        ASSERT_TRUE (filled.created);
        exitCode = testaudio::runRenderer ({ path (pipe), path (temp.file ("out.wav")) }, &text);
    }
    EXPECT_EQ (exitCode, 1);
    EXPECT_EQ (text, "sedna-render: error: cannot read " + path (pipe)
                         + ": it is a pipe or a device, not a file the renderer can seek in\n");
    EXPECT_FALSE (temp.file ("out.wav").exists());
}

// A WAV whose fmt chunk is left out: RIFF header, then the data chunk alone.
juce::MemoryBlock wavWithoutFormat()
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (4 + 8 + 800);
    out.write ("WAVE", 4);
    out.write ("data", 4);
    out.writeInt (800);
    for (int i = 0; i < 800; ++i)
        out.writeByte ((char) i);
    return out.getMemoryBlock();
}

// The AIFF's chunks without its COMM chunk.
juce::MemoryBlock aiffWithoutCommon()
{
    const auto aiff = craftAiff (16, 1, 400);
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (aiff.getSize() - 8 - 26));
    out.write ("AIFF", 4);
    out.write (static_cast<const char*> (aiff.getData()) + 12 + 26, aiff.getSize() - 12 - 26); // SSND on
    return out.getMemoryBlock();
}

// Sample formats the readers do not take are refused by name; a header that says nothing
// usable, for what it lacks.
TEST (RendererInput, RefusesWhatItCannotReadNamingTheCause)
{
    const std::string unsupported = " samples are not supported";
    const struct
    {
        juce::MemoryBlock file;
        const char* name;
        std::string reason; // the start of what follows "cannot read <input>: "
    } cases[] = {
        { craftAiff (1, 1, 800), "one.aif", "1-bit AIFF" + unsupported },
        { craftAiff (12, 2, 800), "twelve.aif", "12-bit AIFF" + unsupported },
        { craftAiff (16, 1, 800, "ulaw"), "ulaw.aifc", "AIFF-C compression 'ulaw'" + unsupported },
        { craftWav (7, 8, 1, 800), "mulaw.wav", "mu-law WAV" + unsupported },
        { craftWav (1, 64, 1, 800), "int64.wav", "64-bit integer WAV" + unsupported },
        { craftWav (3, 16, 1, 800), "half.wav", "16-bit float WAV" + unsupported },
        { craftWav (1, 16, 0, 800), "silent.wav", "it has 0 channels; only mono and stereo are supported\n" },
        { craftAiff (16, 0, 800), "silent.aif", "it has 0 channels; only mono and stereo are supported\n" },
        { wavWithoutFormat(), "noformat.wav", "the WAV file has no format chunk ('fmt ')\n" },
        { aiffWithoutCommon(), "nocomm.aif", "the AIFF file has no common chunk ('COMM')\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testaudio::TempFolder temp;
        const auto in = temp.file (c.name);
        in.replaceWithData (c.file.getData(), c.file.getSize());

        std::string text;
        EXPECT_EQ (testaudio::runRenderer ({ path (in), path (temp.file ("out.wav")) }, &text), 1);
        EXPECT_EQ (countLines (text), 1) << text;
        EXPECT_EQ (text.rfind ("sedna-render: error: cannot read " + path (in) + ": " + c.reason, 0), 0u) << text;
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing written";
    }
}

TEST (RendererInput, AFolderAsInputIsNamedAsAFolder)
{
    testaudio::TempFolder temp;
    std::string text;
    EXPECT_EQ (testaudio::runRenderer ({ path (temp.folder), path (temp.file ("out.wav")) }, &text), 1);
    EXPECT_NE (text.find ("it is a folder"), std::string::npos) << text;
}

// Starts the renderer, waits for its partial output to appear, and stops it with `signalNumber`.
TEST (RendererInput, AStopBySignalLeavesNoPartialFile)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("long.wav");
    testaudio::Audio clip;
    clip.sampleRate = 48000.0;
    clip.channels.assign (2, std::vector<float> (48000 * 120, 0.1f));
    testaudio::writeWav (in, clip, 16);

    for (const int signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        const auto out = temp.file ("out.wav");
        const std::string tool = KAVO_RENDER_TOOL, input = path (in), output = path (out);
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            execl (tool.c_str(), tool.c_str(), input.c_str(), output.c_str(), "--block", "32", "--quiet",
                   (char*) nullptr);
            _exit (127);
        }

        bool started = false;
        for (int i = 0; i < 2000 && ! started; ++i)
        {
            started = temp.folder.getNumberOfChildFiles (juce::File::findFiles, "*.part") > 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        kill (child, signalNumber);
        int status = 0;
        waitpid (child, &status, 0);

        EXPECT_TRUE (started) << "the partial output never appeared";
        ASSERT_TRUE (WIFSIGNALED (status)) << "the render finished before the signal";
        EXPECT_EQ (WTERMSIG (status), signalNumber);
        EXPECT_FALSE (out.exists());
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles, "*.part"), 0);
    }
}

} // namespace
