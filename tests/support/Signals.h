#pragma once

#include <cstdint>
#include <vector>

namespace testsignals
{

// Deterministic white noise in [-amplitude, amplitude].
std::vector<float> whiteNoise (int numSamples, float amplitude, std::uint32_t seed = 1);

std::vector<float> sine (int numSamples, float frequencyHz, float sampleRate, float amplitude);

// White noise through one narrow resonant peak: a signal whose resonance is known.
std::vector<float> noiseWithResonance (int numSamples, float sampleRate, float resonanceHz,
                                       float gainDb, float q, float noiseAmplitude, std::uint32_t seed = 1);

} // namespace testsignals
