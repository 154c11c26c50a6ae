#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsignals
{

// Deterministic white noise in [-amplitude, amplitude].
std::vector<float> whiteNoise (int numSamples, float amplitude, std::uint32_t seed = 1);

std::vector<float> sine (int numSamples, float frequencyHz, float sampleRate, float amplitude);

// Deterministic pink noise (-3 dB per octave), peaks near 'amplitude'.
std::vector<float> pinkNoise (int numSamples, float amplitude, std::uint32_t seed = 1);

// The signal through a cookbook peaking filter (double precision): a resonance of known shape.
std::vector<float> withPeak (std::vector<float> x, float sampleRate, float centreHz, float gainDb, float q);

// Gain in dB of that peaking filter at frequencyHz.
double peakGainDb (double frequencyHz, double sampleRate, double centreHz, double gainDb, double q);

// White noise through one narrow resonant peak: a signal whose resonance is known.
std::vector<float> noiseWithResonance (int numSamples, float sampleRate, float resonanceHz, float gainDb, float q,
                                       float noiseAmplitude, std::uint32_t seed = 1);

enum class Series
{
    sawtooth, // partial h at 1/h
    formant   // 1/h under three vowel-like formants
};

// A bowed or blown tone: partials up to 12 kHz with a 5.5 Hz vibrato of +-20 cents and
// light noise, peak level about -10 dBFS. Several notes share the length equally, one
// after the other.
std::vector<float> harmonicTone (Series series, const std::vector<double>& notes, std::uint32_t seed, int numSamples,
                                 double sampleRate);

// A sung vowel gliding into another over the whole length: partials falling 12 dB per
// octave under three formants (+12, +9, +6 dB, a quarter octave wide) whose centres move
// from 700, 1200, 2600 Hz to 300, 2200, 3000 Hz; the notes, vibrato and level as above.
std::vector<float> vowelGlide (const std::vector<double>& notes, std::uint32_t seed, int numSamples, double sampleRate);

// The largest step between neighbouring samples of x from `from` up to `to` (where a click shows).
float largestStep (const std::vector<float>& x, std::size_t from, std::size_t to);

// The largest second difference of x from `from` up to `to` (where a zipper or a kink shows).
float largestSecondDifference (const std::vector<float>& x, std::size_t from, std::size_t to);

} // namespace testsignals
