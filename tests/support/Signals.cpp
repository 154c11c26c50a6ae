/*
 * Synthesises repeatable test signals and measures clicks and kinks in them. The noise generator
 * underlies the rest: it is shaped into pink noise, passed through a peaking filter, or added
 * faintly under the harmonic tones. The filter and the formula for its gain share one set of
 * coefficients, so a measured response can be checked against the exact one. Both harmonic
 * generators supply only partial amplitudes, while a common routine handles notes, vibrato, phase
 * and level.
 */
#include "Signals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <utility>

namespace testsignals
{

std::vector<float> whiteNoise (int numSamples, float amplitude, std::uint32_t seed)
{
    std::vector<float> out ((size_t) numSamples);
    // The added constant keeps seed 0 from giving a zero state, which the xorshift below could
    // never leave.
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& v : out)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The low 24 bits fit a float exactly: 0 maps to -1, and 16777215 / 8388607.5 - 1 gives
        // +1.
        v = amplitude * ((float) (state & 0xffffff) / 8388607.5f - 1.0f);
    }
    return out;
}

std::vector<float> sine (int numSamples, float frequencyHz, float sampleRate, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * frequencyHz * i / sampleRate);
    return out;
}

namespace
{
struct PeakCoefficients
{
    double b0, b1, b2, a1, a2;
};

// Cookbook peaking filter, normalised to a0 = 1.
PeakCoefficients peakCoefficients (double sampleRate, double centreHz, double gainDb, double q)
{
    // Divided by 40, not 20, because the gain is split between numerator and denominator: 12 dB
    // gives a = 1.995, and the gain at the centre is a squared, 3.98.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * M_PI * centreHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double n = 1.0 + alpha / a;
    const double b1 = -2.0 * std::cos (w) / n;
    return { (1.0 + alpha * a) / n, b1, (1.0 - alpha * a) / n, b1, (1.0 - alpha / a) / n };
}
} // namespace

std::vector<float> pinkNoise (int numSamples, float amplitude, std::uint32_t seed)
{
    // White noise through a sum of first-order low-passes spaced across the audio band.
    auto x = whiteNoise (numSamples, 1.0f, seed);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
    for (auto& v : x)
    {
        const double white = v;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        // b6 still holds the previous sample's share here; updating it before the sum would remove
        // that one-sample delay and change the spectrum.
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        v = (float) (pink * 0.11 * amplitude);
    }
    return x;
}

std::vector<float> withPeak (std::vector<float> x, float sampleRate, float centreHz, float gainDb, float q)
{
    const auto c = peakCoefficients (sampleRate, centreHz, gainDb, q);
    double s1 = 0.0, s2 = 0.0;
    for (auto& v : x)
    {
        const double y = c.b0 * v + s1;
        // s1 takes the old s2, so it must be updated first. The state starts at zero, so the
        // output begins with the filter's transient.
        s1 = c.b1 * v - c.a1 * y + s2;
        s2 = c.b2 * v - c.a2 * y;
        v = (float) y;
    }
    return x;
}

double peakGainDb (double frequencyHz, double sampleRate, double centreHz, double gainDb, double q)
{
    const auto c = peakCoefficients (sampleRate, centreHz, gainDb, q);
    // z1 is a delay of one sample at this frequency; putting it in the transfer function gives the
    // exact steady-state response without filtering anything.
    const auto z1 = std::polar (1.0, -2.0 * M_PI * frequencyHz / sampleRate);
    const auto z2 = z1 * z1;
    return 20.0 * std::log10 (std::abs ((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2)));
}

std::vector<float> noiseWithResonance (int numSamples, float sampleRate, float resonanceHz, float gainDb, float q,
                                       float noiseAmplitude, std::uint32_t seed)
{
    return withPeak (whiteNoise (numSamples, noiseAmplitude, seed), sampleRate, resonanceHz, gainDb, q);
}

namespace
{
// Partials of the notes, one note after another, with a 5.5 Hz vibrato of +-20 cents and
// light noise, peak level about -10 dBFS; amplitudeAt (note, h, t) is partial h's linear
// amplitude at the share t of the length, taken every 64 samples.
template <typename AmplitudeAt>
std::vector<float> partialSeries (const std::vector<double>& notes, std::uint32_t seed, int numSamples,
                                  double sampleRate, AmplitudeAt amplitudeAt)
{
    // There must be at least one note, and no fewer samples than notes, or the divisions by the
    // note count and note length below fail. The lowest note has the most partials, so it sizes
    // the arrays.
    const double lowest = *std::min_element (notes.begin(), notes.end());
    // 1.012 lies just above the vibrato's highest ratio, 2^(20/1200) = 1.0116, so no partial
    // swings past 12 kHz. A 440 Hz note gets 26 partials.
    const int maxPartials = (int) (12000.0 / (lowest * 1.012));
    std::vector<double> amplitude ((size_t) maxPartials + 1, 0.0);
    std::vector<double> phase ((size_t) maxPartials + 1, 0.0);
    double peak = 0.0;
    std::vector<double> x ((size_t) numSamples);
    const int samplesPerNote = numSamples / (int) notes.size();
    for (int i = 0; i < numSamples; ++i)
    {
        // The last note takes the samples left over by the integer division: with 100 samples and
        // 3 notes, sample 99 would otherwise ask for note 3.
        const auto note = (size_t) std::min (i / samplesPerNote, (int) notes.size() - 1);
        // Note starts need not fall on a multiple of 64, so they refresh the amplitudes too.
        // Partials too high for the current note are set to zero, which silences those left from a
        // lower one.
        if (i % 64 == 0 || i % samplesPerNote == 0)
            for (int h = 1; h <= maxPartials; ++h)
                amplitude[(size_t) h] =
                    h * notes[note] * 1.012 <= 12000.0 ? amplitudeAt (note, h, (double) i / numSamples) : 0.0;
        const double vibrato = std::exp2 (20.0 / 1200.0 * std::sin (2.0 * M_PI * 5.5 * i / sampleRate));
        const double step = 2.0 * M_PI * notes[note] * vibrato / sampleRate;
        double v = 0.0;
        for (int h = 1; h <= maxPartials; ++h)
        {
            // Phase is accumulated rather than computed from the time, so neither vibrato nor a
            // note change makes it jump. Wrapping keeps it small and precise over long signals.
            phase[(size_t) h] = std::fmod (phase[(size_t) h] + step * h, 2.0 * M_PI);
            v += amplitude[(size_t) h] * std::sin (phase[(size_t) h]);
        }
        x[(size_t) i] = v;
        peak = std::max (peak, std::abs (v));
    }
    auto out = whiteNoise (numSamples, 3e-4f, seed);
    // Scaling by the measured peak puts the tone at 0.3, or -10.5 dBFS, whatever its partials. The
    // noise joins afterwards, so its level does not depend on them.
    for (size_t i = 0; i < x.size(); ++i)
        out[i] += (float) (0.3 * x[i] / peak);
    return out;
}

// Boost in dB of formants (centre Hz, boost dB) of the given width in octaves at f.
double formantsDb (double f, std::initializer_list<std::pair<double, double>> formants, double widthOct)
{
    double db = 0.0;
    for (const auto& [centre, boost] : formants)
    {
        // Distance from the centre in units of the width: one width away, a 6 dB boost has fallen
        // to 6 * exp(-0.5) = 3.6 dB.
        const double octaves = std::log2 (f / centre) / widthOct;
        db += boost * std::exp (-0.5 * octaves * octaves);
    }
    return db;
}
} // namespace

std::vector<float> harmonicTone (Series series, const std::vector<double>& notes, std::uint32_t seed, int numSamples,
                                 double sampleRate)
{
    // These amplitudes do not change with time, so they are worked out once per note. The loop's
    // limit must match the one in partialSeries, which asks only for partials under it; otherwise
    // the lookup below would run past the end.
    std::vector<std::vector<double>> amplitude (notes.size());
    for (size_t n = 0; n < notes.size(); ++n)
        for (int h = 1; h * notes[n] * 1.012 <= 12000.0; ++h)
        {
            double db = -20.0 * std::log10 ((double) h);
            if (series == Series::formant)
                db += formantsDb (h * notes[n], { { 500.0, 6.0 }, { 1500.0, 4.0 }, { 2600.0, 3.0 } }, 0.6);
            amplitude[n].push_back (std::pow (10.0, db / 20.0));
        }
    return partialSeries (notes, seed, numSamples, sampleRate,
                          [&] (size_t note, int h, double) { return amplitude[note][(size_t) h - 1]; });
}

std::vector<float> vowelGlide (const std::vector<double>& notes, std::uint32_t seed, int numSamples, double sampleRate)
{
    return partialSeries (notes, seed, numSamples, sampleRate, [&] (size_t note, int h, double t) {
        // Centres move linearly in Hz over the whole signal, not per note: halfway through, the
        // first formant is at 500 Hz.
        const auto at = [t] (double from, double to) { return from + t * (to - from); };
        const double db =
            -40.0 * std::log10 ((double) h)
            + formantsDb (h * notes[note],
                          { { at (700.0, 300.0), 12.0 }, { at (1200.0, 2200.0), 9.0 }, { at (2600.0, 3000.0), 6.0 } },
                          0.25);
        return std::pow (10.0, db / 20.0);
    });
}

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    // Starts at 1 at the earliest, so that x[i - 1] exists. The step into `from` from the sample
    // before it is included, `to` itself is not, and an empty range gives 0.
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

float largestSecondDifference (const std::vector<float>& x, size_t from, size_t to)
{
    float largest = 0.0f;
    // A straight ramp gives zero here however steep it is, so only changes of slope count. Two
    // earlier samples are needed, hence the start at 2.
    for (size_t i = std::max<size_t> (from, 2); i < std::min (to, x.size()); ++i)
        largest = std::max (largest, std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));
    return largest;
}

} // namespace testsignals
