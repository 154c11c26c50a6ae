#pragma once

// The shared measuring loop of the block benchmarks: per-block CPU time of the
// calling thread (not wall time: the machines are shared), the real-time factor,
// the worst and 99th-percentile block, and the median, 99th and 99.9th percentile of
// the blocks that complete an analysis hop, as a share of the block period.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace benchblocks
{

enum class Setting
{
    defaults,
    heavy,
    bypass,
    harmonic // the defaults with the harmonic detector
};

struct Case
{
    double sampleRate = 48000.0;
    int channels = 2;
    int blockSize = 512;
    bool lowLatency = true;
    Setting setting = Setting::defaults;
};

inline const char* settingName (Setting s)
{
    return s == Setting::defaults ? "defaults"
           : s == Setting::heavy  ? "heavy"
           : s == Setting::bypass ? "bypass"
                                  : "harmonic";
}

inline std::string caseName (const char* what, const Case& c)
{
    return std::string (what) + "/" + std::to_string ((int) c.sampleRate) + "/" + (c.channels == 1 ? "mono" : "stereo")
           + "/" + std::to_string (c.blockSize) + "/" + (c.lowLatency ? "zeroLatency" : "fullQuality") + "/"
           + settingName (c.setting);
}

// Every case of the matrix, in a stable order.
inline std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int channels : { 1, 2 })
            for (int block : { 64, 512, 2048 })
                for (bool lowLatency : { true, false })
                    for (Setting s : { Setting::defaults, Setting::heavy, Setting::bypass })
                        cases.push_back ({ rate, channels, block, lowLatency, s });
    return cases;
}

// The hop block where it is shortest: 192 kHz in blocks of 32 samples, each mode with
// either detector, and the harmonic detector at 48 kHz in blocks of 64 and 512.
inline std::vector<Case> hopBlockCases()
{
    std::vector<Case> cases;
    for (bool lowLatency : { true, false })
    {
        for (Setting s : { Setting::defaults, Setting::harmonic })
            cases.push_back ({ 192000.0, 2, 32, lowLatency, s });
        for (int block : { 64, 512 })
            cases.push_back ({ 48000.0, 2, block, lowLatency, Setting::harmonic });
    }
    return cases;
}

// A programme that keeps the whole bell bank busy: 48 steady partials spread
// over the default focus range and beyond (120 Hz to 9.6 kHz), slowly beating, over a noise
// floor. Four seconds, looped.
inline std::vector<float> programme (double sampleRate, int channel)
{
    const auto n = (size_t) (4.0 * sampleRate);
    std::vector<float> x (n);
    std::uint32_t seed = 12345u + (std::uint32_t) channel;
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x[i] = 0.03f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    constexpr int partials = 48;
    for (int p = 0; p < partials; ++p)
    {
        const double hz = 120.0 * std::pow (80.0, (double) p / (partials - 1));
        const double w = 2.0 * M_PI * hz / sampleRate;
        const double beat = 2.0 * M_PI * (0.3 + 0.05 * p) / sampleRate;
        for (size_t i = 0; i < n; ++i)
            x[i] += (float) (0.025 * (0.8 + 0.2 * std::sin (beat * (double) i)) * std::sin (w * (double) i + channel));
    }
    return x;
}

inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// Runs the benchmark's iterations, one block each. `fill (start)` copies the
// programme from sample `start` into the block buffers (untimed), `carriesHop()`
// says before a block whether it completes an analysis hop, `process()` is timed.
template <typename Fill, typename CarriesHop, typename Process>
void measureBlocks (benchmark::State& state, const Case& c, Fill fill, CarriesHop carriesHop, Process process)
{
    constexpr size_t recorded = 1u << 20;
    std::vector<float> blockSeconds, hopSeconds;
    blockSeconds.reserve (recorded);
    hopSeconds.reserve (recorded);

    // One second first, so that the analysis, the bells and the smoothers have settled.
    size_t position = 0;
    const auto advance = [&] {
        fill (position);
        position += (size_t) c.blockSize;
    };
    for (int done = 0; done < (int) c.sampleRate; done += c.blockSize)
    {
        advance();
        process();
    }

    double total = 0.0;
    for (auto _ : state)
    {
        advance();
        const bool hop = carriesHop();
        const double t0 = threadSeconds();
        process();
        const double elapsed = threadSeconds() - t0;
        state.SetIterationTime (elapsed);
        total += elapsed;
        if (blockSeconds.size() < recorded)
        {
            blockSeconds.push_back ((float) elapsed);
            if (hop)
                hopSeconds.push_back ((float) elapsed);
        }
    }

    const double period = (double) c.blockSize / c.sampleRate;
    const auto percentOfPeriod = [period] (double seconds) { return 100.0 * seconds / period; };
    const auto quantile = [] (std::vector<float>& v, double q) {
        if (v.empty())
            return 0.0;
        const auto k = (size_t) std::min ((double) v.size() - 1.0, q * (double) v.size());
        std::nth_element (v.begin(), v.begin() + (long) k, v.end());
        return (double) v[k];
    };

    state.counters["rtf"] = total > 0.0 ? (double) state.iterations() * period / total : 0.0;
    state.counters["worstPct"] =
        blockSeconds.empty() ? 0.0 : percentOfPeriod (*std::max_element (blockSeconds.begin(), blockSeconds.end()));
    state.counters["p99Pct"] = percentOfPeriod (quantile (blockSeconds, 0.99));
    state.counters["hopMedianPct"] = percentOfPeriod (quantile (hopSeconds, 0.5));
    state.counters["hopP99Pct"] = percentOfPeriod (quantile (hopSeconds, 0.99));
    state.counters["hopP999Pct"] = percentOfPeriod (quantile (hopSeconds, 0.999));
}

} // namespace benchblocks
