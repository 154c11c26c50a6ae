// Engine::process over the whole matrix of rates, layouts, block sizes, modes and
// settings (names "engine/RATE/LAYOUT/BLOCK/MODE/SETTING"), and over the hop-block
// cases ("engineHop/..."), with the counters of BlockTiming.h and the average number
// of active bells.
#include "BlockTiming.h"
#include "Engine.h"

#include <memory>

namespace
{

using benchblocks::Case;
using benchblocks::Setting;

// Fields not assigned here keep the engine's own defaults, so "defaults" and "bypass" differ only
// in the bypass flag.
kavofr::Params paramsFor (const Case& c)
{
    kavofr::Params p;
    p.lowLatency = c.lowLatency;
    if (c.setting == Setting::heavy)
    {
        p.noise = 1.0f;
        p.density = 1.0f;
        p.lift = 1.0f;
        p.resDepth = 18.0f;
    }
    p.bypass = c.setting == Setting::bypass;
    if (c.setting == Setting::harmonic)
        p.detector = kavofr::Detector::harmonic;
    return p;
}

void processEngine (benchmark::State& state, Case c)
{
    auto engine = std::make_unique<kavofr::Engine>();
    engine->params = paramsFor (c);
    engine->prepare (c.sampleRate, c.channels);

    // Both channels are generated up front, outside the timed part; a mono case simply never reads
    // the second.
    const std::vector<float> source[2] = { benchblocks::programme (c.sampleRate, 0),
                                           benchblocks::programme (c.sampleRate, 1) };
    std::vector<float> buffers[2] = { std::vector<float> ((size_t) c.blockSize),
                                      std::vector<float> ((size_t) c.blockSize) };
    float* channels[2] = { buffers[0].data(), c.channels > 1 ? buffers[1].data() : nullptr };

    double bellSum = 0.0;
    long bellCount = 0;
    benchblocks::measureBlocks (
        state, c,
        [&] (size_t start) {
            // The block is refilled each time because process() works in place. The wrap is taken
            // per sample, since a block can straddle the end of the loop: at 44.1 kHz its 176400
            // samples are not a multiple of 512.
            for (int ch = 0; ch < c.channels; ++ch)
                for (size_t i = 0; i < (size_t) c.blockSize; ++i)
                    buffers[ch][i] = source[ch][(start + i) % source[ch].size()];
        },
        [&] {
            int active = 0;
            // Counted before the block runs, so this is the bank as the previous block left it.
            // The settling second never calls this, so it stays out of the average.
            for (const auto& bell : engine->bells)
                active += bell.active;
            bellSum += active;
            ++bellCount;
            // Must be read before process() moves hopPos on. With a hop of 512 and blocks of 64,
            // it holds once hopPos reaches 448.
            return engine->hopPos + c.blockSize >= engine->hopSize;
        },
        [&] {
            engine->process (channels, c.blockSize);
            benchmark::DoNotOptimize (buffers[0].data());
        });
    state.counters["bells"] = bellCount > 0 ? bellSum / (double) bellCount : 0.0;
}

// Registration happens during static initialisation, before main runs. Manual time makes the
// library report the CPU time that measureBlocks sets for each block.
const bool registered = [] {
    for (const auto& c : benchblocks::allCases())
        benchmark::RegisterBenchmark (benchblocks::caseName ("engine", c).c_str(), processEngine, c)->UseManualTime();
    for (const auto& c : benchblocks::hopBlockCases())
        benchmark::RegisterBenchmark (benchblocks::caseName ("engineHop", c).c_str(), processEngine, c)
            ->UseManualTime();
    return true;
}();

} // namespace
