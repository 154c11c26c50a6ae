// STFT framing, the engine's radix-2 FFT and the full-quality resynthesis.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

void FftPlan::build (int n)
{
    size = n;
    log2Size = 0;
    while ((1 << log2Size) < n)
        ++log2Size;

    twiddles.resize ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
    {
        const float theta = (float) k * (-6.2831855f) / (float) n;
        twiddles[(size_t) k] = { std::cos (theta), std::sin (theta) };
    }

    bitReverse.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < log2Size; ++b)
            reversed |= ((i >> b) & 1) << (log2Size - 1 - b);
        bitReverse[(size_t) i] = reversed;
    }
}

void FftPlan::forward (std::complex<float>*) const
{
    // TODO(spectral core)
}

void FftPlan::inverse (std::complex<float>*) const
{
    // TODO(spectral core)
}

void Engine::prepareFraming()
{
    fft.build (fftSize);

    window.resize ((size_t) fftSize);
    for (int k = 0; k < fftSize; ++k)
        window[(size_t) k] = std::sqrt (0.5f - 0.5f * std::cos (6.2831855f * (float) k / (float) fftSize));
    olaGain = 0.5f;

    for (int c = 0; c < 2; ++c)
    {
        inputRing[c].assign ((size_t) fftSize, 0.0f);
        outputAccum[c].assign ((size_t) (fftSize + hopSize), 0.0f);
        frameSpectrum[c].assign ((size_t) fftSize, {});
    }
    inputWritePos = 0;
    hopPos = 0;
}

void Engine::clearFraming()
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (inputRing[c].begin(), inputRing[c].end(), 0.0f);
        std::fill (outputAccum[c].begin(), outputAccum[c].end(), 0.0f);
    }
    inputWritePos = 0;
    hopPos = 0;
}

void Engine::stftSample (float*)
{
    // TODO(spectral core): ring write, accumulator read, hop.
}

void Engine::runHop()
{
    // TODO(spectral core)
}

void Engine::resynthesise()
{
    // TODO(spectral core)
}

} // namespace kavofr
