// One detection pass (reference, target cut, spread and smoothing) per hop at 48 kHz
// (1025 bins), for each detector, on the spectrum of a sawtooth-like tone in noise.
#include "Engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

void detectionPass (benchmark::State& state, kavofr::Detector detector)
{
    constexpr double sampleRate = 48000.0;
    auto engine = std::make_unique<kavofr::Engine>();
    engine->params.detector = detector;
    engine->prepare (sampleRate, 1);

    // A second of a 220 Hz tone leaves a real frame in spectrumDb.
    std::vector<float> tone (48000);
    unsigned seed = 1;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double phase = std::fmod (220.0 * (double) i / sampleRate, 1.0);
        tone[i] = (float) (0.2 * (1.0 - 2.0 * phase)) + 1e-3f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    float* channels[2] = { tone.data(), nullptr };
    engine->process (channels, (int) tone.size());
    const auto frame = engine->spectrumDb;

    for (auto _ : state)
    {
        engine->spectrumDb = frame;
        engine->detect();
        benchmark::DoNotOptimize (engine->cutDb.data());
    }
    state.counters["hopsPerSecond"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE (detectionPass, spectral, kavofr::Detector::spectral);
BENCHMARK_CAPTURE (detectionPass, harmonic, kavofr::Detector::harmonic);
