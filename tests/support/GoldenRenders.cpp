/*
 * Renders fixed clips through the engine and compares them with stored fingerprints. A case picks
 * the source, latency mode, detector and setting; render() turns it into audio, and
 * fingerprintOf() reduces that to a hash of the sample bits and a list of levels. expectBlessed()
 * then checks both against the line of that name in the expectations file or, when blessing,
 * writes the line. The hash must match on the reference platform alone, while the levels are
 * compared within a tolerance on every platform.
 */
#include "GoldenRenders.h"

#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace testgolden
{

namespace
{

constexpr int blockSize = 512;
// Half a second at 48 kHz, an eighth at 192 kHz. Another length changes how many levels a
// fingerprint has, and the stored ones would no longer match.
constexpr size_t chunkSamples = 24000;

// Flush-to-zero and denormals-are-zero for the scope, as the processor sets them around each block.
class NoDenormals
{
public:
    NoDenormals()
    {
#if defined(__x86_64__) || defined(__i386__)
        saved = _mm_getcsr();
        // Bit 15 flushes denormal results to zero and bit 6 treats denormal inputs as zero; the
        // other bits, such as the rounding mode, stay as they were.
        _mm_setcsr (saved | 0x8040u);
#elif defined(__aarch64__)
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved));
        // Bit 24 is the flush-to-zero bit of this register.
        const auto flushing = saved | (1ull << 24);
        __asm__ __volatile__("msr fpcr, %0" : : "r"(flushing));
#endif
    }
    ~NoDenormals()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr (saved);
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(saved));
#endif
    }
    // A copy would write the saved register back a second time, at some later point.
    NoDenormals (const NoDenormals&) = delete;
    NoDenormals& operator= (const NoDenormals&) = delete;

private:
#if defined(__aarch64__)
    unsigned long long saved = 0;
#else
    unsigned int saved = 0;
#endif
};

// Starts at the highest byte and shifts down, so the bytes 10 27 (hex) give 0x2710, which is
// 10000. At most four bytes fit, and the caller makes sure they exist.
std::uint32_t littleEndian (const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// A 16-bit stereo PCM WAV file, samples scaled by 1/32768 as the plug-in framework reads them.
Stereo readStereoWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());
    if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
        throw std::runtime_error (path + ": not a WAV file");

    bool pcm16Stereo = false;
    // Each chunk is a 4-byte name, a 4-byte size and the body; the walk ends when no whole header
    // is left.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr (at, 4);
        const size_t size = littleEndian (data + at + 4, 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file has ends the search, which keeps the reads
        // below inside the data.
        if (body + size > bytes.size())
            break;
        // Format tag 1 is PCM, followed by the channel count, with the bits per sample at offset
        // 14. A data chunk is taken only after a matching format chunk.
        if (id == "fmt " && size >= 16)
            pcm16Stereo = littleEndian (data + body, 2) == 1 && littleEndian (data + body + 2, 2) == 2
                          && littleEndian (data + body + 14, 2) == 16;
        if (id == "data" && pcm16Stereo)
        {
            Stereo audio;
            // A frame is two 16-bit samples, four bytes; an incomplete last frame is dropped.
            const size_t frames = size / 4;
            audio.left.resize (frames);
            audio.right.resize (frames);
            for (size_t i = 0; i < frames; ++i)
            {
                const auto* frame = data + body + 4 * i;
                // The cast to a signed 16-bit value brings the sign back: 0x8000 becomes -32768
                // and so -1.0.
                audio.left[i] = (float) (std::int16_t) littleEndian (frame, 2) * (1.0f / 32768.0f);
                audio.right[i] = (float) (std::int16_t) littleEndian (frame + 2, 2) * (1.0f / 32768.0f);
            }
            return audio;
        }
        // Chunks are padded to an even length, so a body of 5 bytes takes up 6.
        at = body + size + (size & 1);
    }
    throw std::runtime_error (path + ": no 16-bit stereo PCM data");
}

// Two and a half seconds of a bowed G3 and D4 with a narrow body resonance at 1250 Hz;
// the right channel has a second one at 2700 Hz and sits 0.7 dB lower.
Stereo synthesiseHarmonicClip (double sampleRate)
{
    const int length = (int) (2.5 * sampleRate);
    auto tone = testsignals::harmonicTone (testsignals::Series::formant, { 196.0, 293.66 }, 11, length, sampleRate);
    Stereo clip;
    clip.left = testsignals::withPeak (tone, (float) sampleRate, 1250.0f, 10.0f, 24.0f);
    clip.right = testsignals::withPeak (clip.left, (float) sampleRate, 2700.0f, 8.0f, 30.0f);
    for (auto& v : clip.right)
        v *= 0.92f;
    return clip;
}

// Three seconds of six bowed notes, one after the other, on a +10 dB body resonance at
// 2700 Hz that their upper partials sound: what a LEARN pass learns a band from. The right
// channel sits 0.7 dB lower.
Stereo synthesiseMelody (double sampleRate)
{
    const int length = (int) (3.0 * sampleRate);
    const auto tone = testsignals::harmonicTone (
        testsignals::Series::formant, { 293.66, 220.0, 349.23, 261.63, 196.0, 329.63 }, 11, length, sampleRate);
    Stereo melody;
    melody.left = testsignals::withPeak (tone, (float) sampleRate, 2700.0f, 10.0f, 9.0f);
    melody.right = melody.left;
    for (auto& v : melody.right)
        v *= 0.92f;
    return melody;
}

// Works in place and takes the length from the left channel, so both must be equally long. The
// last block may be short: 120000 samples make 234 full blocks and one of 192. The engine's state
// carries on from one call to the next.
void processWhole (kavofr::Engine& engine, Stereo& audio)
{
    for (size_t start = 0; start < audio.left.size(); start += (size_t) blockSize)
    {
        float* channels[2] = { audio.left.data() + start, audio.right.data() + start };
        engine.process (channels, (int) std::min ((size_t) blockSize, audio.left.size() - start));
    }
}

const char* expectationsPath() { return KAVO_GOLDEN_FILE; }

// Name, hash and levels are separated by spaces, as readExpectations() splits them, so a name must
// not contain one.
std::string lineFor (const std::string& name, const Fingerprint& f)
{
    std::ostringstream line;
    line << name << ' ' << hex (f.hash);
    char number[32];
    for (float level : f.levelsDb)
    {
        std::snprintf (number, sizeof (number), " %.3f", (double) level);
        line << number;
    }
    return line.str();
}

} // namespace

// The name is the key in the expectations file, so a changed word loses the stored line. The demo
// in zero latency with the spectral detector and heavy setting is "DemoZeroLatencySpectralHeavy".
// A source without a branch of its own is named Melody192k, so a new one needs its branch here.
std::string caseName (const Case& c)
{
    return std::string (c.source == Source::demo               ? "Demo"
                        : c.source == Source::harmonicClip     ? "HarmonicClip"
                        : c.source == Source::harmonicClip192k ? "HarmonicClip192k"
                                                               : "Melody192k")
           + (c.lowLatency ? "ZeroLatency" : "FullQuality")
           + (c.detector == kavofr::Detector::spectral ? "Spectral" : "Harmonic")
           + (c.setting == Setting::defaults ? "Defaults"
              : c.setting == Setting::heavy  ? "Heavy"
                                             : "Learnt");
}

// The first loops give 2 x 2 x 2 x 2 = 16 cases, the 192 kHz clip adds 4 and the learnt melody 2,
// so 22 in all.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (Source source : { Source::demo, Source::harmonicClip })
        for (bool lowLatency : { true, false })
            for (auto detector : { kavofr::Detector::spectral, kavofr::Detector::harmonic })
                for (Setting setting : { Setting::defaults, Setting::heavy })
                    cases.push_back ({ source, lowLatency, detector, setting });
    // At 192 kHz most kept peaks lie far above every cut bin.
    for (bool lowLatency : { true, false })
        for (Setting setting : { Setting::defaults, Setting::heavy })
            cases.push_back ({ Source::harmonicClip192k, lowLatency, kavofr::Detector::harmonic, setting });
    for (bool lowLatency : { true, false })
        cases.push_back ({ Source::melody192k, lowLatency, kavofr::Detector::harmonic, Setting::learnt });
    return cases;
}

// Starts from the first family's values; a field not set here keeps its default. Learnt cases get
// the same settings as the defaults, since render() makes their difference.
kavofr::Params paramsFor (const Case& c)
{
    const auto& first = kavofr::familyPresets().front();
    kavofr::Params p;
    p.focusLo = first.focusLo;
    p.focusHi = first.focusHi;
    p.sensitivity = first.sensitivity;
    p.sharpness = first.sharpness;
    p.speed = first.speed;
    p.lowFreq = first.lowFreq;
    p.lowTighten = first.lowTighten;
    p.presenceHz = first.presenceHz;
    p.presence = first.presence;
    p.air = first.air;
    p.density = first.density;
    p.resDepth = first.resDepth;
    p.lowLatency = c.lowLatency;
    p.detector = c.detector;
    // Has to follow the family's values, because it replaces two of them, density and resDepth.
    if (c.setting == Setting::heavy)
    {
        p.noise = 1.0f;
        p.density = 1.0f;
        p.lift = 1.0f;
        p.resDepth = 18.0f;
    }
    return p;
}

// Each clip is made on first use and then kept for the life of the process, so callers share it
// and must copy it before processing. If reading the demo throws, the next call tries again.
const Stereo& sourceAudio (Source source)
{
    if (source == Source::demo)
    {
        static const Stereo demo = readStereoWav (KAVO_DEMO_FILE);
        return demo;
    }
    if (source == Source::harmonicClip)
    {
        static const Stereo clip = synthesiseHarmonicClip (48000.0);
        return clip;
    }
    if (source == Source::harmonicClip192k)
    {
        static const Stereo clip = synthesiseHarmonicClip (192000.0);
        return clip;
    }
    static const Stereo melody = synthesiseMelody (192000.0);
    return melody;
}

// Must agree with the rates used in sourceAudio(). The rate in the demo file's header is not read,
// so that file has to be at 48 kHz.
double sourceRate (Source source)
{
    return source == Source::harmonicClip192k || source == Source::melody192k ? 192000.0 : 48000.0;
}

bool isReferencePlatform()
{
#if defined(__x86_64__) && defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36 && ! defined(__FMA__)
    // The last bits of a render depend on the maths library and on how multiply-adds are rounded.
    // The library version and the build's instruction set are settled at compile time, the
    // processor's abilities at run time.
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

Stereo render (const Case& c, const RenderOptions& options)
{
    // A copy, so that the shared clip stays unprocessed for the next case.
    Stereo result = sourceAudio (c.source);

    const NoDenormals flushing;
    kavofr::Engine engine;
    engine.params = paramsFor (c);
    engine.prepare (sourceRate (c.source), 2);
    if (options.baselineForm)
        engine.wideVectors = false;

    if (c.setting == Setting::learnt)
    {
        // The pass's own output is left out; its profile shapes the render that follows.
        Stereo learning = result;
        // The commands are only stored here; it takes a process() call for the engine to act on
        // them. That is why a block of silence follows the second one, before hasProfile is read.
        engine.learnCommand.store (1);
        processWhole (engine, learning);
        engine.learnCommand.store (2);
        Stereo silence { std::vector<float> ((size_t) blockSize), std::vector<float> ((size_t) blockSize) };
        processWhole (engine, silence);
        // Without a profile the case would go on and compare a render that nothing learnt has
        // shaped.
        if (! engine.hasProfile)
            throw std::runtime_error (caseName (c) + ": the LEARN pass left no profile");
    }
    // For a learnt case this is the same engine, with its state running on from the pass and the
    // silent block.
    processWhole (engine, result);
    return result;
}

Fingerprint fingerprintOf (const Stereo& audio)
{
    Fingerprint f;
    // A 64-bit FNV-1a hash: each byte is mixed in by exclusive or, then multiplied. Samples go in
    // left before right, frame by frame, and their bytes lowest first through shifts, so the
    // machine's byte order does not matter.
    f.hash = 14695981039346656037ull;
    for (size_t i = 0; i < audio.left.size(); ++i)
        for (float sample : { audio.left[i], audio.right[i] })
        {
            std::uint32_t bits;
            std::memcpy (&bits, &sample, sizeof (bits));
            for (int byte = 0; byte < 4; ++byte)
            {
                f.hash ^= (bits >> (8 * byte)) & 0xffu;
                f.hash *= 1099511628211ull;
            }
        }

    // Each chunk gives two levels, its own and that of the step from sample to sample. The second
    // weighs high frequencies more, so a change of tone shows even where the power stays equal.
    // 2.5 seconds at 48 kHz make 5 chunks per channel, 20 levels in all.
    for (const auto* channel : { &audio.left, &audio.right })
        for (size_t start = 0; start < channel->size(); start += chunkSamples)
        {
            const size_t end = std::min (channel->size(), start + chunkSamples);
            double power = 0.0, differencePower = 0.0;
            for (size_t i = start; i < end; ++i)
            {
                const double x = (*channel)[i];
                // The previous sample is taken across chunk borders too; only a channel's very
                // first sample is measured against zero.
                const double d = x - (i > 0 ? (double) (*channel)[i - 1] : 0.0);
                power += x * x;
                differencePower += d * d;
            }
            const auto db = [n = (double) (end - start)] (double sum) {
                // The floor makes digital silence -200 dB instead of minus infinity. Dividing by
                // the chunk's real length keeps a short last chunk comparable.
                return (float) (10.0 * std::log10 (std::max (1e-20, sum / n)));
            };
            f.levelsDb.push_back (db (power));
            f.levelsDb.push_back (db (differencePower));
        }
    return f;
}

double largestLevelDifferenceDb (const Fingerprint& a, const Fingerprint& b)
{
    // Renders of different length cannot be compared level by level, and infinity fails any finite
    // tolerance.
    if (a.levelsDb.size() != b.levelsDb.size())
        return std::numeric_limits<double>::infinity();
    double largest = 0.0;
    for (size_t i = 0; i < a.levelsDb.size(); ++i)
        largest = std::max (largest, std::abs ((double) a.levelsDb[i] - (double) b.levelsDb[i]));
    return largest;
}

// A file that cannot be opened gives an empty map, which expectBlessed() reports as a missing
// expectation. If a name occurs twice, the later line counts.
std::map<std::string, Fingerprint> readExpectations()
{
    std::map<std::string, Fingerprint> expectations;
    std::ifstream in (expectationsPath());
    for (std::string line; std::getline (in, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        std::string name, hash;
        Fingerprint f;
        fields >> name >> hash;
        f.hash = std::strtoull (hash.c_str(), nullptr, 16);
        for (float level; fields >> level;)
            f.levelsDb.push_back (level);
        expectations[name] = f;
    }
    return expectations;
}

void blessExpectation (const std::string& name, const Fingerprint& fingerprint)
{
    // Test processes may bless at the same time, and each rewrites the whole file. The lock covers
    // reading and writing, so none loses another's line. The file is not truncated on opening, as
    // that would happen before the lock is held.
    const int fd = ::open (expectationsPath(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::flock (fd, LOCK_EX) != 0)
        throw std::runtime_error (std::string ("cannot lock ") + expectationsPath());

    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = ::read (fd, buffer, sizeof (buffer))) > 0;)
        text.append (buffer, (size_t) got);

    // Comments stay at the top; the cases follow by name.
    std::string comments;
    // Sorted by name, so the file comes out the same whatever order the cases are blessed in.
    std::map<std::string, std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        if (! line.empty() && line[0] == '#')
            comments += line + '\n';
        else if (! line.empty())
            lines[line.substr (0, line.find (' '))] = line;
    lines[name] = lineFor (name, fingerprint);

    std::string out = comments;
    for (const auto& [key, line] : lines)
        out += line + '\n';

    // Reading left the offset at the end; without the seek, the new text would follow a gap of
    // zero bytes. A partial write counts as a failure.
    const bool written = ::ftruncate (fd, 0) == 0 && ::lseek (fd, 0, SEEK_SET) == 0
                         && ::write (fd, out.data(), out.size()) == (ssize_t) out.size();
    ::close (fd);
    // Thrown after the close, so the descriptor and its lock are released on failure too.
    if (! written)
        throw std::runtime_error (std::string ("cannot write ") + expectationsPath());
}

bool blessing()
{
    // Only the exact value "1" turns blessing on; with "0", "true" or nothing set, the renders are
    // compared.
    const char* value = std::getenv ("KAVO_BLESS_GOLDEN");
    return value != nullptr && std::strcmp (value, "1") == 0;
}

void expectBlessed (const std::string& name, const Stereo& audio)
{
    const auto actual = fingerprintOf (audio);
    if (blessing())
    {
        // A failed ASSERT returns from this function, so another platform never reaches the write
        // below.
        ASSERT_TRUE (isReferencePlatform()) << "blessing takes the reference platform's bits";
        blessExpectation (name, actual);
        return;
    }

    const auto expectations = readExpectations();
    const auto found = expectations.find (name);
    // Has to stop here, because the checks below read through `found`.
    ASSERT_NE (found, expectations.end()) << "no expectation for " << name << " in " << expectationsPath();
    if (isReferencePlatform())
    {
        // Compared as text so that a failure shows the hashes as they stand in the file.
        EXPECT_EQ (hex (actual.hash), hex (found->second.hash))
            << "the render's bits changed; if the sound is meant to change, re-bless (README, Tests)";
    }
    EXPECT_LE (largestLevelDifferenceDb (actual, found->second), levelToleranceDb)
        << "a level moved further than another platform's rounding moves it";
}

std::string hex (std::uint64_t value)
{
    char text[20];
    // Sixteen digits with leading zeros, so 255 gives 00000000000000ff; with the terminator that
    // is 17 of the 20 characters.
    std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) value);
    return text;
}

} // namespace testgolden
