#include "Signals.h"

#include <cmath>

namespace testsignals
{

std::vector<float> whiteNoise (int numSamples, float amplitude, std::uint32_t seed)
{
    std::vector<float> out ((size_t) numSamples);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& v : out)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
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

std::vector<float> noiseWithResonance (int numSamples, float sampleRate, float resonanceHz,
                                       float gainDb, float q, float noiseAmplitude, std::uint32_t seed)
{
    auto x = whiteNoise (numSamples, noiseAmplitude, seed);

    // Cookbook peaking filter, double precision.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * M_PI * resonanceHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double n = 1.0 + alpha / a;
    const double b0 = (1.0 + alpha * a) / n, b1 = -2.0 * std::cos (w) / n, b2 = (1.0 - alpha * a) / n;
    const double a1 = b1, a2 = (1.0 - alpha / a) / n;
    double s1 = 0.0, s2 = 0.0;
    for (auto& v : x)
    {
        const double y = b0 * v + s1;
        s1 = b1 * v - a1 * y + s2;
        s2 = b2 * v - a2 * y;
        v = (float) y;
    }
    return x;
}

} // namespace testsignals
