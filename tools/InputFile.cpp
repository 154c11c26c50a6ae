/*
 * Opens audio files for reading by looking at their bytes instead of their names, and limits the
 * length given to the renderer to what the file holds. openInputFile drives the rest: it refuses
 * what cannot be sought in, has probeSampleLayout walk the WAV or AIFF chunks into a SampleLayout,
 * then picks a reader. 64-bit float samples go to Float64Reader, FLAC goes through
 * FlacWithoutLength, and the remainder goes to readerByContent. The layout's declared and held
 * frame counts then set declaredFrames and the reader's length, and the gap between those two is
 * what truncationWarning reports. The checks must come before the reader is built, because
 * Float64Reader takes its layout as already valid.
 */
#include "InputFile.h"

#include "RenderSession.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace
{
using juce::int64;

// Header fields, read from a stream that may end anywhere.
struct HeaderReader
{
    // Borrowed: the stream must outlive the reader, and its read position is shared with whoever
    // else seeks in it.
    juce::FileInputStream& in;
    bool bigEndian = false; // WAV is little-endian, AIFF big-endian

    // A short read counts as a failure, so a field cut off by the end of the file is not taken as
    // a value.
    bool bytes (void* into, int n) { return in.read (into, n) == n; }
    bool tag (char (&into)[5])
    {
        // The terminator goes in before the read, because the callers build a std::string from the
        // array, in forEachChunk without looking at the result.
        into[4] = 0;
        return bytes (into, 4);
    }
    juce::uint32 u32()
    {
        // A field that cannot be read in full gives 0, which the later checks on channels, bits
        // and data start turn into a refusal or an empty length.
        juce::uint8 b[4] {};
        return ! bytes (b, 4) ? 0
               : bigEndian    ? juce::ByteOrder::bigEndianInt (b)
                              : juce::ByteOrder::littleEndianInt (b);
    }
    juce::uint16 u16()
    {
        juce::uint8 b[2] {};
        return ! bytes (b, 2) ? 0
               : bigEndian    ? juce::ByteOrder::bigEndianShort (b)
                              : juce::ByteOrder::littleEndianShort (b);
    }
    // An 80-bit IEEE extended number, as AIFF stores its sample rate.
    double extended()
    {
        juce::uint8 b[10] {};
        if (! bytes (b, 10))
            return 0.0;
        // The top bit of the first byte is the sign, so only 15 bits make up the exponent.
        const int exponent = ((b[0] & 0x7f) << 8) | b[1];
        juce::uint64 mantissa = 0;
        for (int i = 2; i < 10; ++i)
            mantissa = (mantissa << 8) | b[i];
        // Exponent 0 (zero or denormal) and 0x7fff (infinity or NaN) are no usable rate; 0.0 falls
        // below the range openInputFile accepts.
        if (exponent == 0 || exponent == 0x7fff)
            return 0.0;
        // The mantissa is an integer with 63 bits below its leading one, hence the extra 63. For
        // 48000 Hz the exponent is 16398 and the mantissa 48000 * 2^48; 16398 - 16383 - 63 = -48
        // brings back 48000.
        const double value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
        return (b[0] & 0x80) != 0 ? -value : value;
    }
};

// Calls visit (id, size, bodyStart) for each chunk after the 12-byte file header,
// positioned at the chunk's body, until it returns false or the file ends.
template <typename Visit>
void forEachChunk (HeaderReader& h, int64 fileSize, Visit&& visit)
{
    // Needs room for a whole 8-byte chunk header. Each round moves pos on by at least those 8
    // bytes, so even chunks of size 0 cannot keep the loop running.
    for (int64 pos = 12; pos + 8 <= fileSize;)
    {
        // Seeks afresh for each chunk, so a visitor may read as little or as much of the body as
        // it likes.
        h.in.setPosition (pos);
        char id[5];
        h.tag (id);
        const auto size = h.u32();
        const int64 body = pos + 8;
        if (! visit (std::string (id), size, body))
            return;
        // Chunks are padded to an even length that the size leaves out: a body at 20 with size 5
        // puts the next header at 26. The sum is 64-bit, as a size near 4 GB would overflow an
        // int.
        pos = body + (int64) size + (size & 1);
    }
}

// Names the encoding for the refusal message. The default case pads the tag to four hex digits, so
// 0x161 reads "WAV format 0x0161".
std::string wavFormatName (int tag, int bits)
{
    switch (tag)
    {
        case 1:
            return std::to_string (bits) + "-bit integer WAV";
        case 3:
            return std::to_string (bits) + "-bit float WAV";
        case 2:
            return "ADPCM WAV";
        case 6:
            return "A-law WAV";
        case 7:
            return "mu-law WAV";
        case 0x11:
            return "IMA ADPCM WAV";
        case 0x50:
        case 0x55:
            return "MPEG WAV";
        default:
            return "WAV format 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4).toStdString();
    }
}

// Collects the chunk fields first and works out the frame counts after the walk, since they need
// both the format and the data size. The walk ends at the data chunk, so 'fmt ' and 'ds64' count
// only when they come before it.
void probeWav (HeaderReader& h, int64 fileSize, bool rf64, SampleLayout& layout)
{
    layout.container = SampleLayout::Container::wav;
    juce::uint64 ds64DataSize = 0;
    // -1 means that no data chunk was met, as distinct from one of size 0.
    int64 dataBytes = -1;
    int formatTag = 0;
    forEachChunk (h, fileSize, [&] (const std::string& id, juce::uint32 size, int64 body) {
        if (id == "ds64")
        {
            h.u32(); // RIFF size, low and high
            h.u32();
            // The 64-bit size is stored low word first, so the two reads must stay separate
            // statements in this order.
            ds64DataSize = h.u32();
            ds64DataSize |= (juce::uint64) h.u32() << 32;
        }
        else if (id == "fmt ")
        {
            layout.formatChunk = true;
            formatTag = h.u16();
            layout.channels = h.u16();
            layout.sampleRate = h.u32();
            h.u32(); // bytes per second
            h.u16(); // block align
            layout.bitsPerSample = h.u16();
            // The extensible form keeps its real format in a GUID. That lies 24 bytes into the
            // body: 16 bytes of basic fields, 2 of extension size, 2 of valid bits and 4 of
            // channel mask. The chunk must be 40 bytes long to contain it.
            if (formatTag == 0xfffe && size >= 40)
            {
                h.in.setPosition (body + 24); // the sub-format's GUID starts with its format tag
                formatTag = h.u16();
            }
        }
        else if (id == "data")
        {
            layout.dataStart = body;
            // In the 64-bit variants a size of all ones says that the real one is in 'ds64'; in
            // plain RIFF the same value is taken literally.
            dataBytes = rf64 && size == 0xffffffffu ? (int64) ds64DataSize : (int64) size;
            return false;
        }
        return true;
    });

    layout.encoding = formatTag == 1   ? SampleLayout::Encoding::integer
                      : formatTag == 3 ? SampleLayout::Encoding::floating
                                       : SampleLayout::Encoding::other;
    layout.formatName = wavFormatName (formatTag, layout.bitsPerSample);
    // Zero when channels or bits are missing, which would otherwise divide by zero below.
    const int frameBytes = layout.bytesPerFrame();
    if (dataBytes < 0 || frameBytes <= 0)
        return;
    layout.declaredFrames = dataBytes / frameBytes;
    // The data ends at its stated size or at the end of the file, whichever comes first, and a
    // partial last frame is dropped. With 4-byte frames, a stated 4000 bytes and 1002 present,
    // 1000 frames are declared and 250 held.
    layout.heldFrames = std::min (dataBytes, std::max<int64> (0, fileSize - layout.dataStart)) / frameBytes;
}

// Unlike the WAV walk, this one goes on past the sound data, because the COMM chunk with the
// format may come after it. Expects the reader to be set to big-endian already.
void probeAiff (HeaderReader& h, int64 fileSize, SampleLayout& layout)
{
    layout.container = SampleLayout::Container::aiff;
    // Plain AIFF has no compression field, so uncompressed is the starting assumption.
    std::string compression = "NONE";
    int64 soundBytes = -1;
    forEachChunk (h, fileSize, [&] (const std::string& id, juce::uint32 size, int64 body) {
        if (id == "COMM")
        {
            layout.formatChunk = true;
            layout.channels = h.u16();
            layout.declaredFrames = h.u32();
            layout.bitsPerSample = h.u16();
            layout.sampleRate = h.extended();
            char type[5];
            // The basic COMM fields take 18 bytes (2 + 4 + 2 + 10); only a longer chunk has a
            // compression type after them.
            if (size > 18 && h.tag (type))
                compression = type;
        }
        else if (id == "SSND")
        {
            // The body opens with an offset and a block size of 4 bytes each, and the samples
            // start 'offset' bytes after those 8. With size 4008 and offset 0, 4000 bytes of sound
            // remain. An offset larger than the chunk makes soundBytes negative, which leaves
            // heldFrames at 0.
            const auto offset = h.u32();
            layout.dataStart = body + 8 + offset;
            soundBytes = (int64) size - 8 - (int64) offset;
        }
        return true;
    });

    // 'twos' and 'sowt' are both uncompressed integers that differ only in byte order.
    const bool pcm = compression == "NONE" || compression == "twos" || compression == "sowt";
    const bool floating =
        compression == "fl32" || compression == "FL32" || compression == "fl64" || compression == "FL64";
    layout.encoding = pcm        ? SampleLayout::Encoding::integer
                      : floating ? SampleLayout::Encoding::floating
                                 : SampleLayout::Encoding::other;
    layout.formatName = pcm        ? std::to_string (layout.bitsPerSample) + "-bit AIFF"
                        : floating ? std::to_string (layout.bitsPerSample) + "-bit float AIFF-C"
                                   : "AIFF-C compression '" + compression + "'";
    const int frameBytes = layout.bytesPerFrame();
    if (soundBytes < 0 || frameBytes <= 0)
        return;
    const auto present = std::min (soundBytes, std::max<int64> (0, fileSize - layout.dataStart));
    // Bounded by the header's count as well, since the sound chunk may be longer than COMM says.
    layout.heldFrames = std::min (layout.declaredFrames, present / frameBytes);
}

// 64-bit float samples, which the framework's readers refuse; narrowed to float.
class Float64Reader : public juce::AudioFormatReader
{
public:
    // The base class takes ownership of the stream and deletes it with the reader.
    Float64Reader (juce::FileInputStream* stream, const SampleLayout& layout)
        : AudioFormatReader (stream, layout.container == SampleLayout::Container::wav ? "WAV" : "AIFF"),
          dataStart (layout.dataStart), bigEndian (layout.container == SampleLayout::Container::aiff)
    {
        sampleRate = layout.sampleRate;
        // Describes what readSamples delivers, not what is stored: with the floating flag set,
        // callers take the int buffers as 32-bit floats.
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = (unsigned int) layout.channels;
        lengthInSamples = layout.heldFrames;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Zeroes the part of the request past the end and shortens numSamples to match, so the
        // code below deals only with frames inside lengthInSamples.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        const int channels = (int) numChannels;
        const auto bytes = (size_t) numSamples * (size_t) channels * 8;
        scratch.ensureSize (bytes);
        input->setPosition (dataStart + startSampleInFile * channels * 8);
        // A failed read may return a negative count, which is taken as 0 bytes; whatever did not
        // arrive is zeroed below and plays as silence.
        const auto got = (size_t) std::max (0, input->read (scratch.getData(), (int) bytes));
        std::memset (static_cast<char*> (scratch.getData()) + got, 0, bytes - got);

        const auto* raw = static_cast<const juce::uint8*> (scratch.getData());
        for (int c = 0; c < numDestChannels; ++c)
        {
            // A null entry is a channel the caller does not want.
            if (destChannels[c] == nullptr)
                continue;
            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            // Destinations beyond the file's channels repeat its last one, so a mono file fills
            // both sides of a stereo buffer.
            const int source = std::min (c, channels - 1);
            for (int i = 0; i < numSamples; ++i)
            {
                // Samples are interleaved, 8 bytes each: in a stereo file, frame 3 of the right
                // channel is at (3 * 2 + 1) * 8 = 56.
                const auto* p = raw + ((size_t) i * (size_t) channels + (size_t) source) * 8;
                const juce::uint64 bits =
                    bigEndian ? juce::ByteOrder::bigEndianInt64 (p) : juce::ByteOrder::littleEndianInt64 (p);
                double value;
                std::memcpy (&value, &bits, sizeof value);
                dest[i] = (float) value;
            }
        }
        return true;
    }

private:
    juce::int64 dataStart;
    bool bigEndian;
    juce::MemoryBlock scratch;
};

// Where a FLAC file keeps its 36-bit sample count (the low nibble of the byte at `countOffset`
// and the four bytes after it, in its stream information) and the count it states there;
// countOffset is 0 for a file that is not FLAC.
struct FlacLength
{
    int64 countOffset = 0;
    juce::uint64 declared = 0;
};

// The "fLaC" marker, after an ID3v2 tag if there is one, must be followed by the stream
// information block, which every FLAC file starts with.
FlacLength probeFlacLength (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::uint8 head[10] {};
    if (! in.openedOk() || in.read (head, 10) != 10)
        return {};
    int64 marker = 0;
    if (std::memcmp (head, "ID3", 3) == 0)
    {
        // ID3 sizes hold 7 bits per byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257. The size leaves out
        // the 10-byte header and, when flag 0x10 is set, the 10-byte footer, so here the marker is
        // at 267, or 277 with a footer.
        const int64 tagSize =
            ((int64) (head[6] & 0x7f) << 21) | ((head[7] & 0x7f) << 14) | ((head[8] & 0x7f) << 7) | (head[9] & 0x7f);
        marker = 10 + tagSize + ((head[5] & 0x10) != 0 ? 10 : 0);
    }
    juce::uint8 b[26] {};
    if (! in.setPosition (marker) || in.read (b, 26) != 26 || std::memcmp (b, "fLaC", 4) != 0)
        return {};
    // Block type 0 with a length of 34. The mask drops the top bit, which only tells whether this
    // is the last metadata block.
    const bool streamInfo = (b[4] & 0x7f) == 0 && b[5] == 0 && b[6] == 0 && b[7] == 34;
    if (! streamInfo)
        return {};
    FlacLength length;
    // 4 bytes of marker, 4 of block header and 10 of block and frame sizes make 18; the 28 bits of
    // rate, channels and depth then end halfway through byte 21, where the count begins.
    length.countOffset = marker + 21;
    length.declared = b[21] & 0x0fu;
    for (int i = 22; i < 26; ++i)
        length.declared = (length.declared << 8) | b[i];
    return length;
}

// A FLAC file's bytes with its stated sample count read as 0, "unknown": the framework's
// reader then counts the frames its decoder delivers before the render, in place of taking
// a count the file may not hold (or one past 32 bits, which it cuts short).
class FlacWithoutLength : public juce::InputStream
{
public:
    FlacWithoutLength (const juce::File& file, int64 countOffset) : in (file), offset (countOffset) {}

    int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return in.isExhausted(); }
    int64 getPosition() override { return in.getPosition(); }
    bool setPosition (int64 position) override { return in.setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const int64 start = in.getPosition();
        const int got = in.read (destination, bytes);
        auto* b = static_cast<juce::uint8*> (destination);
        // Works on absolute file positions, so the count is blanked however the reads are split or
        // repeated after a seek. With offset 21, a read of 4 bytes from 20 changes b[1] to b[3],
        // and the next read handles the other two. A failed read (got of 0 or less) matches
        // nothing.
        for (int64 k = 0; k < 5; ++k)
            if (offset + k >= start && offset + k < start + got)
            {
                auto& byte = b[offset + k - start];
                // The high nibble of the first byte belongs to the bit depth and has to survive.
                byte = k == 0 ? (juce::uint8) (byte & 0xf0u) : (juce::uint8) 0;
            }
        return got;
    }

private:
    juce::FileInputStream in;
    int64 offset;
};

std::string channelRefusal (const std::string& shownPath, int channels)
{
    return "cannot read " + shownPath + ": it has " + std::to_string (channels)
           + " channels; only mono and stereo are supported";
}

// The integer and float sizes passed on to the framework; 64-bit float is left out because
// Float64Reader takes it.
bool frameworkReads (const SampleLayout& layout)
{
    const int bits = layout.bitsPerSample;
    if (layout.encoding == SampleLayout::Encoding::integer)
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return layout.encoding == SampleLayout::Encoding::floating && bits == 32;
}

bool isFloat64 (const SampleLayout& layout)
{
    return layout.encoding == SampleLayout::Encoding::floating && layout.bitsPerSample == 64;
}
} // namespace

juce::AudioFormatReader* readerByContent (juce::AudioFormatManager& formats, const juce::File& file,
                                          SampleLayout::Container container)
{
    // The format the header names, or each the manager knows in turn; never the one the
    // file's extension names (an AIFF-C is often .aifc, a WAV may have no extension).
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return nullptr;
    // createReaderFor owns the released stream from here on, and the 'true' has it deleted when no
    // reader can be made.
    if (container == SampleLayout::Container::wav)
        return juce::WavAudioFormat().createReaderFor (stream.release(), true);
    if (container == SampleLayout::Container::aiff)
        return juce::AiffAudioFormat().createReaderFor (stream.release(), true);
    return formats.createReaderFor (std::move (stream));
}

SampleLayout probeSampleLayout (const juce::File& file)
{
    SampleLayout layout;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return layout;
    HeaderReader h { in };
    char riff[5], type[5];
    if (! h.tag (riff))
        return layout;
    h.u32();
    if (! h.tag (type))
        return layout;

    const std::string r (riff), t (type);
    if ((r == "RIFF" || r == "RF64" || r == "BW64") && t == "WAVE")
        probeWav (h, in.getTotalLength(), r != "RIFF", layout);
    else if (r == "FORM" && (t == "AIFF" || t == "AIFC"))
    {
        // Must be set before the chunks are walked, since their sizes are big-endian too. The file
        // size read above came in the wrong order, but its value is not used.
        h.bigEndian = true;
        probeAiff (h, in.getTotalLength(), layout);
    }
    return layout;
}

InputFile openInputFile (juce::AudioFormatManager& formats, const juce::File& file, const std::string& shownPath)
{
    if (file.isDirectory())
        fail ("cannot read " + shownPath + ": it is a folder, not an audio file");
    if (! file.existsAsFile())
        fail ("cannot read " + shownPath + ": no such file");
    // The readers seek in what they read: a pipe would lose the header they come back to.
    struct stat status
    {
    };
    // stat follows links, so a link to a regular file passes. This comes before the first open,
    // which on a pipe could wait for a writer.
    if (::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && ! S_ISREG (status.st_mode))
        fail ("cannot read " + shownPath + ": it is a pipe or a device, not a file the renderer can seek in");

    const auto layout = probeSampleLayout (file);
    InputFile input;
    // Header checks for WAV and AIFF, with the missing format chunk first: without it channels
    // would be 0 and the user would be told about channels instead.
    if (layout.container != SampleLayout::Container::unknown)
    {
        const bool wav = layout.container == SampleLayout::Container::wav;
        if (! layout.formatChunk)
            fail ("cannot read " + shownPath + ": "
                  + (wav ? "the WAV file has no format chunk ('fmt ')" : "the AIFF file has no common chunk ('COMM')"));
        if (layout.channels < 1 || layout.channels > 2)
            fail (channelRefusal (shownPath, layout.channels));
        if (layout.bytesPerFrame() <= 0 || (! frameworkReads (layout) && ! isFloat64 (layout)))
            fail ("cannot read " + shownPath + ": " + layout.formatName
                  + " samples are not supported (integer samples of 8, 16, 24 or 32 bits, float of 32 or 64 bits)");
        // A dataStart of 0 means no sound chunk was found. One exactly at the end of the file is
        // let through as an input of zero frames.
        if (layout.dataStart <= 0 || layout.dataStart > file.getSize())
            fail ("cannot read " + shownPath + ": the file holds no sample data");
        if (isFloat64 (layout))
            input.reader = std::make_unique<Float64Reader> (new juce::FileInputStream (file), layout);
    }
    const auto flac = layout.container == SampleLayout::Container::unknown ? probeFlacLength (file) : FlacLength {};
    if (flac.countOffset > 0)
        input.reader.reset (
            juce::FlacAudioFormat().createReaderFor (new FlacWithoutLength (file, flac.countOffset), true));
    // Reached by WAV and AIFF in the framework's own sample formats, and by files that neither
    // probe recognised or the FLAC reader turned down.
    if (input.reader == nullptr)
        input.reader.reset (readerByContent (formats, file, layout.container));
    if (input.reader == nullptr)
        fail ("cannot read " + shownPath + ": not a WAV, AIFF or FLAC file");

    auto& reader = *input.reader;
    // The reader's own count is the fallback, so a file whose header gives no count to compare
    // with does not show as truncated.
    input.declaredFrames = reader.lengthInSamples;
    if (layout.container != SampleLayout::Container::unknown)
    {
        // AIFF's count is 32 bits unsigned, which the framework reads as a signed int.
        const auto counted =
            reader.lengthInSamples < 0 ? (int64) (juce::uint32) reader.lengthInSamples : reader.lengthInSamples;
        input.declaredFrames = layout.declaredFrames;
        // This is what keeps reads inside the file: length() and truncated() both look at the
        // reader's length. A count of 3,000,000,000 arrives as -1,294,967,296, and the cast above
        // restores it.
        reader.lengthInSamples = std::min (counted, layout.heldFrames);
    }
    else if (flac.countOffset > 0 && flac.declared > 0)
    {
        input.declaredFrames = (int64) flac.declared; // 36 bits
        // The reader's length is the number of frames it could decode. Fewer than declared marks
        // the file as truncated; any beyond the declared count are left out.
        reader.lengthInSamples = std::min (reader.lengthInSamples, input.declaredFrames);
    }
    // Repeated here for FLAC and the other formats that did not pass the header checks above.
    if (reader.numChannels < 1 || reader.numChannels > 2)
        fail (channelRefusal (shownPath, (int) reader.numChannels));
    if (reader.sampleRate < 8000.0 || reader.sampleRate > 384000.0)
        fail ("cannot read " + shownPath + ": unsupported sample rate " + juce::String (reader.sampleRate).toStdString()
              + " Hz (8 to 384 kHz)");
    return input;
}

std::string truncationWarning (const InputFile& input, const std::string& shownPath)
{
    // openInputFile has refused rates under 8000 Hz, so the divisions below are sound. 480000
    // frames declared and 123456 held at 48 kHz read as 10.0 s and 2.57 s.
    const double rate = input.reader->sampleRate;
    return shownPath + " is truncated: its header promises " + std::to_string (input.declaredFrames) + " frames ("
           + juce::String ((double) input.declaredFrames / rate, 1).toStdString() + " s), the file holds "
           + std::to_string (input.length()) + " (" + juce::String ((double) input.length() / rate, 2).toStdString()
           + " s); rendering what is there";
}
