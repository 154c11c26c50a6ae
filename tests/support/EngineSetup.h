#pragma once

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

// Helpers for driving the engine, or one of its stages, in tests.
namespace testengine
{

// Applies settings as a block does, through the engine's own block start, so that
// everything derived from them (filters, block values, the mode) follows them.
inline void applySettings (kavofr::Engine& engine, const kavofr::Params& params)
{
    engine.params = params;
    engine.beginBlock();
}

// An engine prepared with the given settings and started on its first block, so
// that a single stage can be driven directly.
inline std::unique_ptr<kavofr::Engine> preparedEngine (double sampleRate, const kavofr::Params& params,
                                                       int channels = 1)
{
    auto engine = std::make_unique<kavofr::Engine>();
    engine->params = params;
    engine->prepare (sampleRate, channels);
    applySettings (*engine, params);
    return engine;
}

// The same with the default settings in the given mode.
inline std::unique_ptr<kavofr::Engine> preparedEngine (double sampleRate = 48000.0, bool lowLatency = true,
                                                       int numChannels = 2)
{
    kavofr::Params p;
    p.lowLatency = lowLatency;
    return preparedEngine (sampleRate, p, numChannels);
}

// Settings under which the resonance cut, the tone equaliser and density are neutral.
inline kavofr::Params neutralParams()
{
    kavofr::Params p;
    p.lift = 0.0f;
    p.resDepth = 0.0f;
    p.useProfile = false;
    p.ceiling = 0.0f;
    return p;
}

// Makes the tone equaliser, the glue and output gain neutral, so that only the resonance cut acts.
inline void neutraliseTone (kavofr::Params& p)
{
    p.gain = 0.0f;
    p.presence = 0.0f;
    p.air = 0.0f;
    p.lowTighten = 0.0f;
    p.density = 0.0f;
    p.ceiling = 0.0f;
}

// The first family's detection defaults under the given detector, with the other stages neutral.
inline kavofr::Params firstFamilyDefaults (kavofr::Detector detector, bool lowLatency)
{
    const auto& first = kavofr::familyPresets().front();
    kavofr::Params p;
    p.detector = detector;
    p.lowLatency = lowLatency;
    p.focusLo = first.focusLo;
    p.focusHi = first.focusHi;
    p.sensitivity = first.sensitivity;
    p.sharpness = first.sharpness;
    p.speed = first.speed;
    p.resDepth = first.resDepth;
    neutraliseTone (p);
    return p;
}

// Settings under which every stage works: noise reduction, full density, level match.
inline kavofr::Params busyParams (bool lowLatency)
{
    kavofr::Params p;
    p.lowLatency = lowLatency;
    p.lift = 1.0f;
    p.noise = 1.0f;
    p.density = 1.0f;
    p.levelMatch = true;
    return p;
}

// One sample of a stage through its run entry point (&kavofr::Engine::processBells, say),
// x holding a sample per channel, for tests that follow a stage sample by sample.
inline void processSample (kavofr::Engine& engine, void (kavofr::Engine::*stage) (float* const*, int), float* x)
{
    float* signal[2] = { x, x + 1 };
    (engine.*stage) (signal, 1);
}

// The output stage over one sample at the current output gain, its input mean square
// held; writes channels[c][index].
inline void processOutputSample (kavofr::Engine& engine, float* x, const float* dry, float* const* channels, int index)
{
    float* signal[2] = { x, x + 1 };
    const float* drySignal[2] = { dry, dry + 1 };
    float* out[2] = { channels[0] + index, channels[1] != nullptr ? channels[1] + index : nullptr };
    const float gain = engine.smoothedOutputGain;
    engine.processOutput (signal, drySignal, &gain, nullptr, out, 0, 1);
}

// Runs a mono signal through Engine::process in blocks; returns the output.
inline std::vector<float> processMono (kavofr::Engine& engine, std::vector<float> signal, int blockSize = 512)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        float* channels[2] = { signal.data() + start, nullptr };
        engine.process (channels, (int) std::min ((size_t) blockSize, signal.size() - start));
    }
    return signal;
}

// The same for two channels of equal length, in place.
inline void processStereo (kavofr::Engine& engine, std::vector<float>& left, std::vector<float>& right,
                           int blockSize = 512)
{
    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        float* channels[2] = { left.data() + start, right.data() + start };
        engine.process (channels, (int) std::min ((size_t) blockSize, left.size() - start));
    }
}

inline double magnitudeDb (const kavofr::Biquad& f, double frequencyHz, double sampleRate)
{
    const auto z1 = std::polar (1.0, -2.0 * M_PI * frequencyHz / sampleRate);
    const auto z2 = z1 * z1;
    const auto h =
        ((double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2) / (1.0 + (double) f.a1 * z1 + (double) f.a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}

inline double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (std::max (1e-30, sum / (double) (to - from)));
}

// A stage driven over runs of samples at once: channel count and run length,
// with a readable case name.
struct RunCase
{
    int channels;
    int runLength;
};

inline std::string runCaseName (const RunCase& c)
{
    return std::to_string (c.channels) + "Channels" + std::to_string (c.runLength) + "Samples";
}

} // namespace testengine
