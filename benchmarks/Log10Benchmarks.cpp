// The hop's logarithm alone ("kernel/log10/BINS/FORM"): the C library's log10f
// value by value ("standard") and its reproduction in each form the CPU runs,
// on the power spectrum of a frame of the busy programme at 48 kHz, as the hop
// takes it (plus 1e-20). The counter "nsPerValue" is CPU time per logarithm.
#include "BlockTiming.h"
#include "Fft.h"
#include "LibraryLog10.h"
#include "WideVectors.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int fftSize = 2048;
constexpr int bins = fftSize / 2 + 1;

struct Log10Case
{
    const char* name;
    kavofr::Log10Variant variant;
    bool wide;
};

std::vector<float> framePowers()
{
    kavofr::Fft fft;
    fft.build (fftSize);
    const auto programme = benchblocks::programme (sampleRate, 0);
    std::vector<float> frame (programme.begin() + (long) sampleRate / 2,
                              programme.begin() + (long) sampleRate / 2 + fftSize);
    for (int i = 0; i < fftSize; ++i)
        frame[(size_t) i] *= 0.5f - 0.5f * std::cos (6.2831853f * (float) i / (float) fftSize);
    std::vector<float> re ((size_t) fftSize), im ((size_t) fftSize), powers ((size_t) bins);
    fft.forwardReal (frame.data(), re.data(), im.data());
    for (int k = 0; k < bins; ++k)
        powers[(size_t) k] = re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k] + 1e-20f;
    return powers;
}

void runLog10 (benchmark::State& state, Log10Case c)
{
    // Each form is timed where the CPU runs it, whichever variant the library runs.
    bool runs = ! c.wide || kavofr::cpuHasWideVectors();
#if KAVO_WIDE_VECTORS
    runs = runs && (c.variant != kavofr::Log10Variant::fused || __builtin_cpu_supports ("fma"));
#endif
    if (! runs)
    {
        state.SkipWithError ("not on this CPU");
        return;
    }
    const auto powers = framePowers();
    std::vector<float> db ((size_t) bins);
    double total = 0.0;
    for (auto _ : state)
    {
        const double t0 = benchblocks::threadSeconds();
        kavofr::libraryLog10 (c.variant, c.wide, powers.data(), db.data(), bins);
        const double elapsed = benchblocks::threadSeconds() - t0;
        benchmark::DoNotOptimize (db.data());
        state.SetIterationTime (elapsed);
        total += elapsed;
    }
    state.counters["nsPerValue"] = total * 1e9 / ((double) state.iterations() * bins);
}

const bool registered = [] {
    using kavofr::Log10Variant;
    for (const Log10Case c : { Log10Case { "standard", Log10Variant::standard, false },
                               Log10Case { "unfused/baseline", Log10Variant::unfused, false },
                               Log10Case { "unfused/wide", Log10Variant::unfused, true },
                               Log10Case { "fused", Log10Variant::fused, true } })
        benchmark::RegisterBenchmark ((std::string ("kernel/log10/") + std::to_string (bins) + "/" + c.name).c_str(),
                                      runLog10, c)
            ->UseManualTime();
    return true;
}();

} // namespace
