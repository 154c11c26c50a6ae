#pragma once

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

} // namespace testsignals
