// The transforms of one analysis hop alone: the engine's FFT ("fft/engine/...")
// and, where FFTW is installed, FFTW doing the same transforms ("fft/fftw/..."), the
// floor the engine's figures are read against. Names are "fft/IMPLEMENTATION/RATE/MODE":
// zero latency transforms the two real frames of a stereo hop forward; full quality
// packs them as the real and imaginary parts of one complex frame and transforms it
// forward and back, as the engine does. The counter "rtf" is the real-time factor of
// these transforms alone (hop duration over their CPU time).
#include "BlockTiming.h"
#include "Fft.h"
#include "WideVectors.h"

#if KAVO_BENCH_FFTW
#include <fftw3.h>
#endif

#include <algorithm>
#include <string>

namespace
{

int frameSizeAt (double sampleRate) { return sampleRate <= 50000.0 ? 2048 : sampleRate <= 100000.0 ? 4096 : 8192; }

// Frames and spectra on cache lines, as the engine's.
kavofr::FftArray noise (int n, std::uint32_t seed)
{
    kavofr::FftArray x ((size_t) n);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) (seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

template <typename Hop>
void measureHops (benchmark::State& state, double sampleRate, Hop hop)
{
    const double hopSeconds = (double) (frameSizeAt (sampleRate) / 4) / sampleRate;
    double total = 0.0;
    for (auto _ : state)
    {
        const double t0 = benchblocks::threadSeconds();
        hop();
        const double elapsed = benchblocks::threadSeconds() - t0;
        state.SetIterationTime (elapsed);
        total += elapsed;
    }
    state.counters["rtf"] = total > 0.0 ? (double) state.iterations() * hopSeconds / total : 0.0;
}

// As the engine's hop does it: for zero latency each channel's real frame through
// the real-input forward transform; for full quality the left frame as the real
// part and the right as the imaginary part of one transform, and the spectrum back.
void engineHop (benchmark::State& state, double sampleRate, bool fullQuality)
{
    const int n = frameSizeAt (sampleRate);
    kavofr::Fft fft;
    fft.build (n);
    fft.wideVectors = kavofr::cpuHasWideVectors(); // as the engine chooses
    const auto left = noise (n, 1), right = noise (n, 2);
    kavofr::FftArray re ((size_t) n), im ((size_t) n), backRe ((size_t) n), backIm ((size_t) n);
    measureHops (state, sampleRate, [&] {
        if (fullQuality)
        {
            fft.forward (left.data(), right.data(), re.data(), im.data());
            fft.inverseUnscaled (re.data(), im.data(), backRe.data(), backIm.data());
        }
        else
            for (int channel = 0; channel < 2; ++channel)
                fft.forwardReal ((channel == 0 ? left : right).data(), re.data(), im.data());
        benchmark::DoNotOptimize (re.data());
        benchmark::DoNotOptimize (backRe.data());
    });
}

#if KAVO_BENCH_FFTW
// Zero latency: two real forward transforms. Full quality: one complex transform of
// the packed frame forward and one back, on split real and imaginary arrays as the
// engine's (FFTW's split interface transforms backwards with the parts exchanged).
// Planned with FFTW_MEASURE, the frames written after planning (which may overwrite them).
void fftwHop (benchmark::State& state, double sampleRate, bool fullQuality)
{
    const int n = frameSizeAt (sampleRate);
    const auto left = noise (n, 1), right = noise (n, 2);
    float* parts[6];
    for (auto& part : parts)
        part = fftwf_alloc_real ((size_t) n);
    float* const inRe = parts[0];
    float* const inIm = parts[1];
    float* const re = parts[2];
    float* const im = parts[3];
    float* const backRe = parts[4];
    float* const backIm = parts[5];
    fftwf_complex* spectrum = fftwf_alloc_complex ((size_t) n / 2 + 1);
    fftwf_plan forward = nullptr, inverse = nullptr;
    if (fullQuality)
    {
        fftwf_iodim dimension { n, 1, 1 };
        forward = fftwf_plan_guru_split_dft (1, &dimension, 0, nullptr, inRe, inIm, re, im, FFTW_MEASURE);
        inverse = fftwf_plan_guru_split_dft (1, &dimension, 0, nullptr, im, re, backIm, backRe, FFTW_MEASURE);
    }
    else
        forward = fftwf_plan_dft_r2c_1d (n, inRe, spectrum, FFTW_MEASURE);
    std::copy (left.begin(), left.end(), inRe);
    std::copy (right.begin(), right.end(), inIm);
    measureHops (state, sampleRate, [&] {
        if (fullQuality)
        {
            fftwf_execute (forward);
            fftwf_execute (inverse);
        }
        else
            for (int channel = 0; channel < 2; ++channel)
                fftwf_execute_dft_r2c (forward, channel == 0 ? inRe : inIm, spectrum);
        benchmark::DoNotOptimize (backRe);
        benchmark::DoNotOptimize (spectrum);
    });
    fftwf_destroy_plan (forward);
    if (inverse != nullptr)
        fftwf_destroy_plan (inverse);
    for (auto* part : parts)
        fftwf_free (part);
    fftwf_free (spectrum);
}
#endif

const bool registered = [] {
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (bool fullQuality : { false, true })
        {
            std::string suffix = "/";
            suffix += std::to_string ((int) rate);
            suffix += fullQuality ? "/fullQuality" : "/zeroLatency";
            benchmark::RegisterBenchmark (("fft/engine" + suffix).c_str(), engineHop, rate, fullQuality)
                ->UseManualTime();
#if KAVO_BENCH_FFTW
            benchmark::RegisterBenchmark (("fft/fftw" + suffix).c_str(), fftwHop, rate, fullQuality)->UseManualTime();
#endif
        }
    return true;
}();

} // namespace
