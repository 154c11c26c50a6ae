// Engine::process at 48 kHz stereo in 512-sample blocks; the counter
// "realtime" is audio seconds processed per CPU second.
#include "Engine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

struct Setup
{
    bool lowLatency = true;
    float noise = 0.0f;
    float density = 0.45f;
};

void processEngine (benchmark::State& state, Setup setup)
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    auto engine = std::make_unique<kavofr::Engine>();
    engine->params.lowLatency = setup.lowLatency;
    engine->params.noise = setup.noise;
    engine->params.density = setup.density;
    engine->prepare (sampleRate, 2);

    std::vector<float> left (blockSize), right (blockSize);
    unsigned seed = 1;
    auto fill = [&] (std::vector<float>& v) {
        for (auto& s : v)
        {
            seed = seed * 1664525u + 1013904223u;
            s = 0.25f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        }
    };
    float* channels[2] = { left.data(), right.data() };

    for (auto _ : state)
    {
        fill (left);
        fill (right);
        engine->process (channels, blockSize);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE (processEngine, zeroLatency, Setup { true });
BENCHMARK_CAPTURE (processEngine, fullQuality, Setup { false });
BENCHMARK_CAPTURE (processEngine, zeroLatencyNoiseDensity, Setup { true, 1.0f, 1.0f });
BENCHMARK_CAPTURE (processEngine, fullQualityNoiseDensity, Setup { false, 1.0f, 1.0f });
