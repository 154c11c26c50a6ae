// make_demo: synthesises the bundled demo recording for Kavo - Sedna.
//
// The result imitates a string instrument played in a small room: a short
// bowed phrase followed by a few plucked notes, coloured by an instrument body
// with four narrow resonances that stand out above the overall tone. Those
// resonances are what the plug-in is meant to find and tame.
//
// Output is deterministic: every random value comes from a fixed-seed
// generator implemented here, so the same build always writes the same bytes.
//
// Usage: make_demo OUTPUT.wav

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace
{

constexpr int kSampleRate = 48000;
constexpr double kDurationSeconds = 14.0;
constexpr int kNumFrames = static_cast<int> (kSampleRate * kDurationSeconds);
constexpr double kTwoPi = 2.0 * std::numbers::pi;

constexpr double kPeakTargetDb = -3.0;
constexpr double kRoomNoiseRmsDb = -60.0;

using Signal = std::vector<double>;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// ---------------------------------------------------------------------------
// Random numbers: xorshift64* with a fixed seed, so results do not depend on
// the standard library's distribution implementations.

class Random
{
public:
    explicit Random (std::uint64_t seed) : state_ (seed ? seed : 1) {}

    std::uint64_t next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }

    // Uniform in [0, 1) from the top 53 bits.
    double unit() { return static_cast<double> (next() >> 11) * 0x1.0p-53; }

    // Uniform in [lo, hi).
    double range (double lo, double hi) { return lo + (hi - lo) * unit(); }

    // Uniform in [-1, 1).
    double bipolar() { return range (-1.0, 1.0); }

private:
    std::uint64_t state_;
};

// ---------------------------------------------------------------------------
// Biquad filters (RBJ audio-EQ cookbook forms), transposed direct form II.

struct BiquadCoefficients
{
    double b0, b1, b2, a1, a2; // normalised so that a0 == 1
};

BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2)
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

BiquadCoefficients peaking (double freq, double q, double gainDb)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = kTwoPi * freq / kSampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double cosW = std::cos (w);
    return normalise (1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW, 1.0 - alpha / a);
}

BiquadCoefficients highpass (double freq, double q)
{
    const double w = kTwoPi * freq / kSampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double cosW = std::cos (w);
    return normalise ((1.0 + cosW) / 2.0, -(1.0 + cosW), (1.0 + cosW) / 2.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

BiquadCoefficients lowpass (double freq, double q)
{
    const double w = kTwoPi * freq / kSampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double cosW = std::cos (w);
    return normalise ((1.0 - cosW) / 2.0, 1.0 - cosW, (1.0 - cosW) / 2.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

void applyBiquad (Signal& signal, const BiquadCoefficients& c)
{
    double z1 = 0.0;
    double z2 = 0.0;
    for (double& x : signal)
    {
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        x = y;
    }
}

// ---------------------------------------------------------------------------
// The score.

enum class Articulation
{
    Bowed,
    Plucked
};

struct Note
{
    double startSeconds;
    double lengthSeconds; // bowed: until release starts; plucked: ignored
    double frequency;
    double level; // relative loudness, 0..1
    Articulation articulation;
};

// Equal-tempered pitch, A4 = 440 Hz.
double midiToHz (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }

// A D-minor phrase played legato (each note overlaps the next one's attack):
// up to F4, stepping down through the leading tone and back to D3, then a few
// plucked notes and a final plucked chord left to ring.
std::vector<Note> makeScore()
{
    using enum Articulation;
    return {
        { 0.30, 0.95, midiToHz (50), 0.80, Bowed },    // D3
        { 1.20, 0.75, midiToHz (57), 0.85, Bowed },    // A3
        { 1.90, 1.00, midiToHz (65), 1.00, Bowed },    // F4
        { 2.85, 0.50, midiToHz (64), 0.85, Bowed },    // E4
        { 3.30, 0.50, midiToHz (62), 0.85, Bowed },    // D4
        { 3.75, 0.55, midiToHz (61), 0.80, Bowed },    // C#4
        { 4.25, 0.95, midiToHz (62), 0.90, Bowed },    // D4
        { 5.15, 0.60, midiToHz (58), 0.80, Bowed },    // A#3
        { 5.70, 0.60, midiToHz (55), 0.75, Bowed },    // G3
        { 6.25, 0.65, midiToHz (52), 0.75, Bowed },    // E3
        { 6.85, 1.70, midiToHz (50), 0.85, Bowed },    // D3
        { 9.00, 0.00, midiToHz (57), 0.80, Plucked },  // A3
        { 9.55, 0.00, midiToHz (65), 0.80, Plucked },  // F4
        { 10.10, 0.00, midiToHz (62), 0.85, Plucked }, // D4
        { 10.90, 0.00, midiToHz (50), 0.90, Plucked }, // chord: D3 + A3 + F4
        { 10.93, 0.00, midiToHz (57), 0.75, Plucked }, { 10.96, 0.00, midiToHz (65), 0.65, Plucked },
    };
}

// ---------------------------------------------------------------------------
// Bowed notes: additive synthesis of a sawtooth-like (Helmholtz motion)
// spectrum with delayed vibrato, slow pitch wander and bow noise.

constexpr double kBowAttackSeconds = 0.12;
constexpr double kBowReleaseSeconds = 0.22;
constexpr double kHighestPartialHz = 12000.0;

// Raised-cosine attack, gentle swell through the sustain, exponential release
// that is about 35 dB down after kBowReleaseSeconds.
double bowedEnvelope (double t, double length)
{
    if (t < 0.0)
        return 0.0;
    if (t < kBowAttackSeconds)
        return 0.5 - 0.5 * std::cos (std::numbers::pi * t / kBowAttackSeconds);
    const double swell = 1.0 + 0.08 * std::sin (std::numbers::pi * std::min (t / length, 1.0));
    if (t < length)
        return swell;
    return swell * std::exp (-(t - length) / (kBowReleaseSeconds / 4.0));
}

// Vibrato fades in after the attack, as a player's would.
double vibratoDepth (double t)
{
    constexpr double maxDepthCents = 15.0;
    const double fadeIn = std::clamp ((t - 0.15) / 0.35, 0.0, 1.0);
    return maxDepthCents * fadeIn;
}

void renderBowedNote (const Note& note, Random& random, Signal& out)
{
    const int start = static_cast<int> (note.startSeconds * kSampleRate);
    // Twice the release time takes the tail about 70 dB down, below the room noise.
    const int frames = static_cast<int> ((note.lengthSeconds + kBowReleaseSeconds * 2.0) * kSampleRate);
    const int numPartials = std::max (1, static_cast<int> (kHighestPartialHz / note.frequency));

    // Fixed per-partial amplitude and phase scatter keeps notes from sounding
    // like a textbook sawtooth.
    std::vector<double> amplitude (numPartials);
    std::vector<double> phase (numPartials);
    for (int k = 0; k < numPartials; ++k)
    {
        const double n = k + 1.0;
        amplitude[k] = dbToGain (random.range (-2.5, 2.5)) / n;
        phase[k] = random.range (0.0, kTwoPi);
    }

    const double vibratoRate = random.range (5.0, 5.8);
    const double vibratoPhase = random.range (0.0, kTwoPi);
    const double wanderRate = random.range (0.3, 0.6);
    double bowNoiseState = 0.0;

    for (int i = 0; i < frames && start + i < kNumFrames; ++i)
    {
        const double t = static_cast<double> (i) / kSampleRate;
        const double envelope = bowedEnvelope (t, note.lengthSeconds);
        const double cents = vibratoDepth (t) * std::sin (kTwoPi * vibratoRate * t + vibratoPhase)
                             + 3.0 * std::sin (kTwoPi * wanderRate * t);
        const double instantHz = note.frequency * std::pow (2.0, cents / 1200.0);

        double sample = 0.0;
        for (int k = 0; k < numPartials; ++k)
        {
            const double partialHz = instantHz * (k + 1);
            sample += amplitude[k] * std::sin (phase[k]);
            phase[k] = std::fmod (phase[k] + kTwoPi * partialHz / kSampleRate, kTwoPi);
        }

        // Bow noise: slightly low-passed white noise, strongest while bowing.
        bowNoiseState += 0.35 * (random.bipolar() - bowNoiseState);
        sample += 0.10 * bowNoiseState;

        out[start + i] += note.level * envelope * sample;
    }
}

// ---------------------------------------------------------------------------
// Plucked notes: a decaying harmonic series shaped by the pluck position, with
// faster decay and slight stretching for higher partials, plus a short noise
// burst for the finger/plectrum contact.

constexpr double kPluckPosition = 0.13; // fraction of string length from the bridge
constexpr double kPluckDecaySeconds = 1.2;
constexpr double kInharmonicity = 0.00008;

void renderPluckedNote (const Note& note, Random& random, Signal& out)
{
    const int start = static_cast<int> (note.startSeconds * kSampleRate);
    const int numPartials = std::max (1, static_cast<int> (kHighestPartialHz / note.frequency));

    struct Partial
    {
        double amplitude, frequency, decayPerSample, phase;
    };
    std::vector<Partial> partials;
    for (int k = 0; k < numPartials; ++k)
    {
        const double n = k + 1.0;
        const double frequency = note.frequency * n * std::sqrt (1.0 + kInharmonicity * n * n);
        if (frequency > kHighestPartialHz)
            break;
        const double decaySeconds = kPluckDecaySeconds / (1.0 + 0.12 * (n - 1.0));
        partials.push_back ({ std::sin (std::numbers::pi * n * kPluckPosition) / (n * n) * 4.0, frequency,
                              std::exp (-1.0 / (decaySeconds * kSampleRate)), random.range (0.0, kTwoPi) });
    }

    const int burstFrames = kSampleRate / 200;
    for (int i = 0; start + i < kNumFrames; ++i)
    {
        double sample = 0.0;
        for (Partial& p : partials)
        {
            sample += p.amplitude * std::sin (p.phase);
            p.phase = std::fmod (p.phase + kTwoPi * p.frequency / kSampleRate, kTwoPi);
            p.amplitude *= p.decayPerSample;
        }
        if (i < burstFrames)
            sample += 0.5 * random.bipolar() * (1.0 - static_cast<double> (i) / burstFrames);

        // A 1 ms fade-in avoids a click at the onset.
        const double onset = std::min (1.0, i / 48.0);
        out[start + i] += note.level * onset * sample;
    }
}

Signal renderScore (const std::vector<Note>& score)
{
    Signal dry (kNumFrames, 0.0);
    Random random (0x5EDA2024ULL);
    for (const Note& note : score)
    {
        if (note.articulation == Articulation::Bowed)
            renderBowedNote (note, random, dry);
        else
            renderPluckedNote (note, random, dry);
    }
    return dry;
}

// ---------------------------------------------------------------------------
// The instrument body: broad, gentle shaping plus narrow resonant peaks.

struct Resonance
{
    double frequency;
    double gainDb;
    double q;
};

// Placed where the phrase's harmonics are of average density in the long-term
// spectrum: neither on a cluster of harmonics shared by many notes nor in a gap
// between them. Some notes land on a peak (330 Hz is E4), most do not, so the
// peaks read as build-ups caused by the body rather than by the melody.
constexpr Resonance kResonances[] = {
    { 330.0, 12.0, 22.0 },
    { 1320.0, 13.0, 32.0 },
    { 2200.0, 12.0, 36.0 },
    { 3900.0, 11.0, 28.0 },
};

void applyBody (Signal& signal)
{
    applyBiquad (signal, highpass (75.0, 0.7));        // no rumble below the lowest string
    applyBiquad (signal, peaking (450.0, 0.8, 3.0));   // broad wooden warmth
    applyBiquad (signal, peaking (3000.0, 0.7, -2.0)); // soften the upper mids
    applyBiquad (signal, lowpass (9000.0, 0.7));       // the body radiates little up high
    for (const Resonance& r : kResonances)
        applyBiquad (signal, peaking (r.frequency, r.q, r.gainDb));
}

// ---------------------------------------------------------------------------
// Stereo image and room.

// The right channel hears the instrument through a first-order all-pass and
// slightly quieter, like a second microphone a little off-axis. The all-pass
// acts as a small, frequency-dependent delay (about 40 us at low frequencies)
// that decorrelates the channels without the deep comb notches a plain delay
// would cut into a mono sum.
Signal makeRightChannel (const Signal& left)
{
    constexpr double allpassCoefficient = 0.3;
    const double levelOffset = dbToGain (-0.7);

    Signal right (left.size(), 0.0);
    double previousIn = 0.0;
    double previousOut = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const double in = left[i];
        const double out = -allpassCoefficient * in + previousIn + allpassCoefficient * previousOut;
        previousIn = in;
        previousOut = out;
        right[i] = levelOffset * out;
    }
    return right;
}

// Pink-ish noise (Voss-McCartney): rows of held random values, row k refreshed
// every 2^(k+1) samples, summed with fresh white noise so that each octave gets
// roughly equal energy.
Signal makeRoomNoise (std::uint64_t seed)
{
    constexpr int numRows = 16;
    Random random (seed);
    double rows[numRows] = {};
    double rowSum = 0.0;

    Signal noise (kNumFrames);
    for (int i = 0; i < kNumFrames; ++i)
    {
        const int row = std::min (std::countr_zero (static_cast<unsigned> (i + 1)), numRows - 1);
        const double fresh = random.bipolar();
        rowSum += fresh - rows[row];
        rows[row] = fresh;
        noise[i] = rowSum + random.bipolar();
    }

    // Remove the offset left by the slowest rows, then scale to the target RMS.
    double mean = 0.0;
    for (double x : noise)
        mean += x;
    mean /= kNumFrames;
    double sumSquares = 0.0;
    for (double& x : noise)
    {
        x -= mean;
        sumSquares += x * x;
    }
    const double scale = dbToGain (kRoomNoiseRmsDb) / std::sqrt (sumSquares / kNumFrames);
    for (double& x : noise)
        x *= scale;
    return noise;
}

double peakOf (const Signal& a, const Signal& b)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        peak = std::max ({ peak, std::abs (a[i]), std::abs (b[i]) });
    return peak;
}

void scale (Signal& signal, double gain)
{
    for (double& x : signal)
        x *= gain;
}

// A half-second fade at the end so the ringing chord does not stop with a click.
void fadeOutTail (Signal& signal)
{
    const int fadeFrames = kSampleRate / 2;
    for (int i = 0; i < fadeFrames; ++i)
    {
        const double gain = static_cast<double> (i) / fadeFrames;
        signal[signal.size() - 1 - i] *= gain;
    }
}

// ---------------------------------------------------------------------------
// WAV output: 16-bit PCM, little-endian, written byte by byte so the result
// does not depend on the host's endianness.

void putLittleEndian (std::vector<char>& bytes, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back (static_cast<char> ((value >> (8 * i)) & 0xFF));
}

void putTag (std::vector<char>& bytes, const char* tag) { bytes.insert (bytes.end(), tag, tag + 4); }

std::int16_t toPcm16 (double x)
{
    const double clamped = std::clamp (x, -1.0, 1.0);
    return static_cast<std::int16_t> (std::lround (clamped * 32767.0));
}

std::vector<char> encodeWav (const Signal& left, const Signal& right)
{
    constexpr int numChannels = 2;
    constexpr int bytesPerSample = 2;
    const std::uint32_t dataBytes = static_cast<std::uint32_t> (left.size()) * numChannels * bytesPerSample;

    std::vector<char> bytes;
    bytes.reserve (44 + dataBytes);
    putTag (bytes, "RIFF");
    putLittleEndian (bytes, 36 + dataBytes, 4);
    putTag (bytes, "WAVE");

    putTag (bytes, "fmt ");
    putLittleEndian (bytes, 16, 4); // chunk size
    putLittleEndian (bytes, 1, 2);  // PCM
    putLittleEndian (bytes, numChannels, 2);
    putLittleEndian (bytes, kSampleRate, 4);
    putLittleEndian (bytes, kSampleRate * numChannels * bytesPerSample, 4); // byte rate
    putLittleEndian (bytes, numChannels * bytesPerSample, 2);               // block align
    putLittleEndian (bytes, 8 * bytesPerSample, 2);                         // bits per sample

    putTag (bytes, "data");
    putLittleEndian (bytes, dataBytes, 4);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        putLittleEndian (bytes, static_cast<std::uint16_t> (toPcm16 (left[i])), 2);
        putLittleEndian (bytes, static_cast<std::uint16_t> (toPcm16 (right[i])), 2);
    }
    return bytes;
}

bool writeFile (const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    if (! file)
        return false;
    file.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    file.close();
    return ! file.fail();
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: make_demo OUTPUT.wav\n";
        return 2;
    }
    const std::string outputPath = argv[1];

    Signal left = renderScore (makeScore());
    applyBody (left);
    Signal right = makeRightChannel (left);

    // Level the instrument first so the room noise sits at its stated level,
    // then correct the final peak for the little the noise adds.
    const double peakTarget = dbToGain (kPeakTargetDb);
    const double instrumentGain = peakTarget / peakOf (left, right);
    scale (left, instrumentGain);
    scale (right, instrumentGain);

    const Signal noiseLeft = makeRoomNoise (0x1EF7ULL);
    const Signal noiseRight = makeRoomNoise (0x216E7ULL);
    for (int i = 0; i < kNumFrames; ++i)
    {
        left[i] += noiseLeft[i];
        right[i] += noiseRight[i];
    }
    fadeOutTail (left);
    fadeOutTail (right);

    const double finalGain = peakTarget / peakOf (left, right);
    scale (left, finalGain);
    scale (right, finalGain);

    if (! writeFile (outputPath, encodeWav (left, right)))
    {
        std::cerr << "make_demo: cannot write " << outputPath << "\n";
        return 1;
    }
    return 0;
}
