// STFT framing, the power spectrum and the full-quality resynthesis.
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavofr
{

namespace
{
    // re^2 + im^2, infinite when either part is, even if the other is NaN.
    float power (std::complex<float> z)
    {
        const float re = z.real(), im = z.imag();
        const float p = re * re + im * im;
        if (! std::isfinite (p) && (std::isinf (re) || std::isinf (im)))
            return std::numeric_limits<float>::infinity();
        return p;
    }
} // namespace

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

// Back to the state after preparation, for a frame that has gone non-finite.
void Engine::restartAnalysis()
{
    clearFraming();
    std::fill (cutDb.begin(), cutDb.end(), 0.0f);
    std::fill (targetCutDb.begin(), targetCutDb.end(), 0.0f);
    std::fill (spectrumDb.begin(), spectrumDb.end(), -120.0f);
    std::fill (referenceDb.begin(), referenceDb.end(), -120.0f);
    std::fill (peakEnvelopeDb.begin(), peakEnvelopeDb.end(), -120.0f);
    std::fill (envelopePrefix.begin(), envelopePrefix.end(), 0.0);
}

void Engine::stftSample (float* x)
{
    for (int c = 0; c < numChannels; ++c)
    {
        inputRing[c][(size_t) inputWritePos] = x[c];
        if (! lastLowLatency)
            x[c] = outputAccum[c][(size_t) hopPos];
    }

    if (++inputWritePos == fftSize)
        inputWritePos = 0;
    if (++hopPos == hopSize)
    {
        hopPos = 0;
        runHop();
    }
}

void Engine::runHop()
{
    const auto n = (size_t) fftSize;
    const auto oldest = (size_t) inputWritePos;
    for (int c = 0; c < numChannels; ++c)
    {
        // Oldest sample first: the ring from the write position, then its start.
        const float* ring = inputRing[c].data();
        std::complex<float>* frame = frameSpectrum[c].data();
        for (size_t k = 0; k < n - oldest; ++k)
            frame[k] = { ring[oldest + k] * window[k], 0.0f };
        for (size_t k = n - oldest; k < n; ++k)
            frame[k] = { ring[k - (n - oldest)] * window[k], 0.0f };
        fft.forward (frame);
    }

    const float channelScale = 1.0f / (float) numChannels;
    for (int k = 0; k < numBins; ++k)
    {
        float p = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            p += power (frameSpectrum[c][(size_t) k]);
        spectrumDb[(size_t) k] = 10.0f * std::log10 (p * channelScale + 1e-20f);
    }

    // A finite spectrum and cut keep every later step of the hop finite; a frame
    // that overflowed (or a ring that holds a non-finite sample) starts the analysis afresh.
    bool finite = true;
    for (int k = 0; k < numBins; ++k)
        finite &= std::isfinite (spectrumDb[(size_t) k]) && std::isfinite (cutDb[(size_t) k]);
    if (! finite)
    {
        restartAnalysis();
        return;
    }

    detect();

    if (lastLowLatency)
        pickBells();
    else
        resynthesise();

    updateDisplay();
}

void Engine::resynthesise()
{
    const int n = fftSize;
    const int nyquist = n / 2;
    for (int k = 0; k < numBins; ++k)
    {
        const float g = std::pow (10.0f, cutDb[(size_t) k] / 20.0f);
        for (int c = 0; c < numChannels; ++c)
        {
            // The upper half is rebuilt as the mirror of the scaled lower half,
            // so the frame stays the spectrum of a real signal.
            auto& bins = frameSpectrum[c];
            bins[(size_t) k] *= g;
            if (k > 0 && k < nyquist)
                bins[(size_t) (n - k)] = std::conj (bins[(size_t) k]);
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        std::complex<float>* frame = frameSpectrum[c].data();
        fft.inverse (frame);

        float* accum = outputAccum[c].data();
        std::copy (accum + hopSize, accum + hopSize + n, accum);
        std::fill (accum + n, accum + n + hopSize, 0.0f);
        for (int k = 0; k < n; ++k)
            accum[k] += frame[k].real() * window[(size_t) k] * olaGain;
    }
}

} // namespace kavofr
