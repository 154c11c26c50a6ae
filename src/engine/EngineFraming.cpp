// STFT framing, the power spectrum and the full-quality resynthesis.
#include "Engine.h"
#include "LoopMath.h"
#include "WideVectors.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

void Engine::prepareFraming()
{
    fft.build (fftSize);

    window.resize ((size_t) fftSize);
    for (int k = 0; k < fftSize; ++k)
        window[(size_t) k] = std::sqrt (0.5f - 0.5f * std::cos (6.2831855f * (float) k / (float) fftSize));
    olaGain = 0.5f;
    // The inverse transform leaves out its 1/N; both factors are powers of two,
    // so folding them into the window changes no bit of the product.
    synthesisWindow.resize ((size_t) fftSize);
    for (int k = 0; k < fftSize; ++k)
        synthesisWindow[(size_t) k] = window[(size_t) k] * (olaGain / (float) fftSize);

    const auto n = (size_t) fftSize;
    for (int c = 0; c < 2; ++c)
    {
        inputRing[c].assign (n, 0.0f);
        outputAccum[c].assign (n + (size_t) hopSize, 0.0f);
        frame[c].assign (n, 0.0f);
        spectrumRe[c].assign (n, 0.0f);
        spectrumIm[c].assign (n, 0.0f);
    }
    resynthesisRe.assign (n, 0.0f);
    resynthesisIm.assign (n, 0.0f);
    framePower.assign (n / 2 + 1, 0.0f);
    binGains.assign (n / 2 + 1, 1.0f);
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

namespace
{
// Oldest sample first: the ring from the write position, then its start.
KAVO_KERNEL void windowRing (const float* ring, const float* w, size_t n, size_t oldest, float* x)
{
    for (size_t k = 0; k < n - oldest; ++k)
        x[k] = ring[oldest + k] * w[k];
    for (size_t k = n - oldest; k < n; ++k)
        x[k] = ring[k - (n - oldest)] * w[k];
}

// The accumulator moves on by a hop as the frame y is added: accum[k] takes
// accum[k + hop] plus y[k] sw[k] (reads run ahead of writes, so in place is safe),
// and the hop that frees up at its end starts from zero.
KAVO_KERNEL void overlapAdd (float* accum, const float* y, const float* sw, int n, int hop)
{
    for (int k = 0; k < n; ++k)
        accum[k] = accum[k + hop] + y[k] * sw[k];
    std::fill (accum + n, accum + n + hop, 0.0f);
}
} // namespace

void Engine::runHop()
{
    analyseFrame();

    // A finite spectrum and cut keep every later step of the hop finite; a frame
    // that overflowed (or a ring that holds a non-finite sample) starts the analysis afresh.
    // (Tested on the bits, without a branch, so that the pass vectorises.)
    std::uint32_t nonFinite = 0;
    const float* db = spectrumDb.data();
    const float* cut = cutDb.data();
    const int bins = numBins;
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
        std::uint32_t any = 0;
        for (int k = 0; k < bins; ++k)
            any |= isNonFiniteBits (db[k]) | isNonFiniteBits (cut[k]);
        nonFinite = any;
    });
    if (nonFinite != 0)
    {
        restartAnalysis();
        return;
    }

    detect();
    rampCutMix();

    if (lastLowLatency)
        pickBells();
    else
        resynthesise();

    updateDisplay();
}

// The mix moves a hop at a time, over at most 50 ms from end to end; the bells' glide
// and the overlap-add of the frames smooth each step.
void Engine::rampCutMix()
{
    const float target = clamp01 (params.mix);
    const float step = (float) hopSize / (0.05f * sampleRate);
    cutMix = stepTowards (cutMix, target, step);
}

void Engine::analyseFrame()
{
    const auto n = (size_t) fftSize;
    const auto oldest = (size_t) inputWritePos;
    const float* w = window.data();
    float* power = framePower.data();
    const int bins = numBins;
    float* db = spectrumDb.data();

    if (packsChannels())
    {
        // One transform of z = l + i r. With l and r real, Z[N - k] = conj (L[k]) + i conj (R[k]),
        // so |Z[k]|^2 + |Z[N - k]|^2 = 2 (|L[k]|^2 + |R[k]|^2): a quarter of it is the mean of
        // the two channels' powers (bins 0 and N/2 are their own mirrors). The quarters are
        // taken before the sum, so that the sum overflows no earlier than the channels' powers.
        // A non-finite sample leaves every bin of Z, and so every power, non-finite.
        runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
            windowRing (inputRing[0].data(), w, n, oldest, frame[0].data());
            windowRing (inputRing[1].data(), w, n, oldest, frame[1].data());
        });
        fft.forward (frame[0].data(), frame[1].data(), spectrumRe[0].data(), spectrumIm[0].data());
        const float* zr = spectrumRe[0].data();
        const float* zi = spectrumIm[0].data();
        // Only the bell picker's choices flip on the last bit of the spectrum;
        // full quality's cut follows it smoothly and takes the faster logarithm.
        runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
            power[0] = 0.5f * (zr[0] * zr[0] + zi[0] * zi[0]);
            for (int k = 1; k < bins; ++k)
            {
                const size_t m = n - (size_t) k;
                power[k] = 0.25f * (zr[k] * zr[k] + zi[k] * zi[k]) + 0.25f * (zr[m] * zr[m] + zi[m] * zi[m]);
            }
            for (int k = 0; k < bins; ++k)
                db[k] = 10.0f * loopmath::log10Positive (power[k] + 1e-20f);
        });
        return;
    }

    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
        for (int c = 0; c < numChannels; ++c)
            windowRing (inputRing[c].data(), w, n, oldest, frame[c].data());
    });
    for (int c = 0; c < numChannels; ++c)
        fft.forwardReal (frame[c].data(), spectrumRe[c].data(), spectrumIm[c].data());

    // Each channel has its own transform, and the power its own form: the dB
    // spectrum, and so every decision the detector and the bell picker take on
    // it, stays the same to the bit. A non-finite sample in a frame leaves every
    // power non-finite, as it did when an infinite part made the power infinite.
    const float* lr = spectrumRe[0].data();
    const float* li = spectrumIm[0].data();
    const float* rr = spectrumRe[1].data();
    const float* ri = spectrumIm[1].data();
    const bool stereo = numChannels == 2;
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
        if (stereo)
            for (int k = 0; k < bins; ++k)
                power[k] = ((lr[k] * lr[k] + li[k] * li[k]) + (rr[k] * rr[k] + ri[k] * ri[k])) * 0.5f;
        else
            for (int k = 0; k < bins; ++k)
                power[k] = lr[k] * lr[k] + li[k] * li[k];
        for (int k = 0; k < bins; ++k)
            db[k] = power[k] + 1e-20f;
    });
    libraryLog10 (log10Variant, wideVectors, db, db, bins);
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
        for (int k = 0; k < bins; ++k)
            db[k] *= 10.0f;
    });
}

void Engine::resynthesise()
{
    const int n = fftSize;
    const int nyquist = n / 2;
    const float* cut = cutDb.data();
    float* gains = binGains.data();
    const float mix = cutMix; // the share of each bin's depth in dB that is applied
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
        for (int k = 0; k <= nyquist; ++k)
            gains[k] = loopmath::fromDb (cut[k] * mix);
    });

    const float* sw = synthesisWindow.data();
    if (packsChannels())
    {
        // The gains are real and even (g[N - k] = g[k]), so scaling the whole of Z
        // scales each channel's spectrum alike and the inverse returns l' + i r'.
        float* re = spectrumRe[0].data();
        float* im = spectrumIm[0].data();
        runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
            for (int k = 0; k <= nyquist; ++k)
            {
                re[k] *= gains[k];
                im[k] *= gains[k];
            }
            for (int k = nyquist + 1; k < n; ++k)
            {
                re[k] *= gains[n - k];
                im[k] *= gains[n - k];
            }
        });
        fft.inverseUnscaled (re, im, resynthesisRe.data(), resynthesisIm.data());
        runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
            overlapAdd (outputAccum[0].data(), resynthesisRe.data(), sw, n, hopSize);
            overlapAdd (outputAccum[1].data(), resynthesisIm.data(), sw, n, hopSize);
        });
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        // The upper half is rebuilt as the mirror of the scaled lower half,
        // so the frame stays the spectrum of a real signal.
        float* re = spectrumRe[c].data();
        float* im = spectrumIm[c].data();
        runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
            for (int k = 0; k <= nyquist; ++k)
            {
                re[k] *= gains[k];
                im[k] *= gains[k];
            }
            for (int k = 1; k < nyquist; ++k)
            {
                re[n - k] = re[k];
                im[n - k] = -im[k];
            }
        });
        fft.inverseUnscaled (re, im, resynthesisRe.data(), resynthesisIm.data());
        runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA {
            overlapAdd (outputAccum[c].data(), resynthesisRe.data(), sw, n, hopSize);
        });
    }
}

} // namespace kavofr
