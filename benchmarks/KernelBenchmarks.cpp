// The engine's vector kernels alone, each in its baseline and its wide form
// (names "kernel/KERNEL/LAYOUT/.../FORM"), on runs of Engine::maxRun samples at
// 48 kHz after a second of the busy programme: the bell bank with a given number
// of active bells, the noise stage, the tone equaliser and density. The counter
// "rtf" is the real-time factor of the kernel alone (CPU time of the thread).
#include "BlockTiming.h"
#include "Engine.h"

#include <algorithm>
#include <memory>
#include <string>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int run = kavofr::Engine::maxRun;

enum class Kernel
{
    bells,
    noise,
    toneEq,
    density
};

struct KernelCase
{
    Kernel kernel;
    int channels;
    int bells; // active bells, for the bell bank
    bool wide;
};

std::string kernelName (const KernelCase& c)
{
    const char* names[] = { "bells", "noise", "toneEq", "density" };
    std::string name = std::string ("kernel/") + names[(int) c.kernel] + (c.channels == 1 ? "/mono" : "/stereo");
    if (c.kernel == Kernel::bells)
        name.append ("/").append (std::to_string (c.bells));
    return name.append (c.wide ? "/wide" : "/baseline");
}

void runKernel (benchmark::State& state, KernelCase c)
{
    if (c.wide && ! kavofr::cpuHasWideVectors())
    {
        state.SkipWithError ("no wide vectors on this CPU");
        return;
    }
    auto engine = std::make_unique<kavofr::Engine>();
    engine->params.noise = 1.0f;
    engine->params.density = 1.0f;
    engine->params.lift = 1.0f;
    engine->params.resDepth = 18.0f;
    engine->prepare (sampleRate, c.channels);
    engine->wideVectors = c.wide;

    const std::vector<float> source[2] = { benchblocks::programme (sampleRate, 0),
                                           benchblocks::programme (sampleRate, 1) };
    std::vector<float> buffers[2] = { std::vector<float> ((size_t) sampleRate),
                                      std::vector<float> ((size_t) sampleRate) };
    for (int ch = 0; ch < 2; ++ch)
        std::copy (source[ch].begin(), source[ch].begin() + (long) buffers[ch].size(), buffers[ch].begin());
    float* channels[2] = { buffers[0].data(), c.channels > 1 ? buffers[1].data() : nullptr };
    engine->process (channels, (int) buffers[0].size());

    // The bank as the second left it, with the bells beyond the first c.bells active ones ended.
    int kept = 0;
    for (auto& bell : engine->bells)
        if (bell.active && kept++ >= c.bells)
            bell.active = 0;
    const auto bells = engine->bells;
    if (c.kernel == Kernel::bells)
        state.counters["bells"] = std::min (kept, c.bells);

    float* signal[2] = { engine->runSignal[0].data(), engine->runSignal[1].data() };
    double total = 0.0;
    size_t position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::copy (source[ch].begin() + (long) position, source[ch].begin() + (long) position + run,
                       engine->runSignal[ch].begin());
        position = (position + run) % (source[0].size() - run);
        engine->bells = bells;

        const double t0 = benchblocks::threadSeconds();
        switch (c.kernel)
        {
            case Kernel::bells:
                engine->processBells (signal, run);
                break;
            case Kernel::noise:
                engine->processNoise (signal, run);
                break;
            case Kernel::toneEq:
                engine->processToneEq (signal, run);
                break;
            case Kernel::density:
                engine->processDensity (signal, run);
                break;
        }
        const double elapsed = benchblocks::threadSeconds() - t0;
        benchmark::DoNotOptimize (engine->runSignal[0].data());
        state.SetIterationTime (elapsed);
        total += elapsed;
    }
    state.counters["rtf"] = total > 0.0 ? (double) state.iterations() * run / sampleRate / total : 0.0;
}

// One forward transform of a real frame, through the complex or the real-input
// path, in one of the transform's forms: 0 baseline, 1 wide (AVX2), 2 widest
// (AVX2 with the wider passes in AVX-512).
void runFft (benchmark::State& state, int n, bool real, int form)
{
    kavofr::Fft fft;
    fft.build (n);
    if ((form >= 1 && ! fft.wideVectors) || (form == 2 && ! fft.widestVectors))
    {
        state.SkipWithError ("this CPU does not run the form");
        return;
    }
    fft.wideVectors = form >= 1;
    fft.widestVectors = form == 2;
    // On cache lines, as the engine's frames and spectra.
    const auto programme = benchblocks::programme (sampleRate, 0);
    const kavofr::FftArray frame (programme.begin(), programme.begin() + n), zeros ((size_t) n, 0.0f);
    kavofr::FftArray re ((size_t) n), im ((size_t) n);
    for (auto _ : state)
    {
        const double t0 = benchblocks::threadSeconds();
        if (real)
            fft.forwardReal (frame.data(), re.data(), im.data());
        else
            fft.forward (frame.data(), zeros.data(), re.data(), im.data());
        state.SetIterationTime (benchblocks::threadSeconds() - t0);
        benchmark::DoNotOptimize (re.data());
    }
}

const bool registered = [] {
    for (int n : { 2048, 8192 })
        for (bool real : { false, true })
            for (int form : { 0, 1, 2 })
                benchmark::RegisterBenchmark ((std::string ("kernel/fft/") + std::to_string (n)
                                               + (real ? "/forwardReal/" : "/forward/")
                                               + (form == 0   ? "baseline"
                                                  : form == 1 ? "wide"
                                                              : "widest"))
                                                  .c_str(),
                                              runFft, n, real, form)
                    ->UseManualTime();

    std::vector<KernelCase> cases;
    for (int channels : { 1, 2 })
    {
        for (int bells : { 4, 8, 12, 16 })
            cases.push_back ({ Kernel::bells, channels, bells, false });
        for (Kernel k : { Kernel::noise, Kernel::toneEq, Kernel::density })
            cases.push_back ({ k, channels, 0, false });
    }
    for (auto c : cases)
        for (bool wide : { false, true })
        {
            c.wide = wide;
            benchmark::RegisterBenchmark (kernelName (c).c_str(), runKernel, c)->UseManualTime();
        }
    return true;
}();

} // namespace
