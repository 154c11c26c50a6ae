// STFT framing, the engine's radix-2 FFT and the full-quality resynthesis.
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

namespace
{
    // One radix-2 butterfly on interleaved (re, im) floats. The product
    // v = bottom * w is the standard complex multiplication written on scalars
    // (it stays in registers). When 'checked', the library's recovery of
    // infinities runs where both parts came out NaN, as in its own operator.
    template <bool checked>
    inline void butterfly (float* top, float* bottom, float wr, float wi)
    {
        float vr = bottom[0] * wr - bottom[1] * wi;
        float vi = bottom[0] * wi + bottom[1] * wr;
        if constexpr (checked)
        {
            if (std::isnan (vr) && std::isnan (vi)) [[unlikely]]
            {
                const auto v = std::complex<float> (bottom[0], bottom[1]) * std::complex<float> (wr, wi);
                vr = v.real();
                vi = v.imag();
            }
        }
        bottom[0] = top[0] - vr;
        bottom[1] = top[1] - vi;
        top[0] = top[0] + vr;
        top[1] = top[1] + vi;
    }

    // Below this magnitude no value of a transform up to 2^16 points can
    // overflow, so no product can come out NaN and the recovery is never needed.
    constexpr float uncheckedLimit = 1e30f;

    bool allModerate (const float* x, int count)
    {
        bool moderate = true;
        for (int i = 0; i < count; ++i)
            moderate &= std::abs (x[i]) < uncheckedLimit; // false for NaN too
        return moderate;
    }

    // In-place iterative radix-2 transform; the inverse uses conjugated
    // twiddles and leaves the 1/N scaling to the caller. Butterflies within a
    // stage are independent, so each stage runs its longer loop innermost.
    template <bool conjugate, bool checked>
    void runStages (const FftPlan& plan, float* x)
    {
        const int n = plan.size;
        const float* twiddles = reinterpret_cast<const float*> (plan.twiddles.data());
        const auto twiddle = [twiddles] (int index, float& wr, float& wi) {
            wr = twiddles[2 * index];
            wi = conjugate ? -twiddles[2 * index + 1] : twiddles[2 * index + 1];
        };

        for (int len = 2; len <= n; len <<= 1)
        {
            const int half = len / 2;
            const int stride = n / len;
            float wr, wi;
            if (half < stride)
            {
                for (int j = 0; j < half; ++j)
                {
                    twiddle (j * stride, wr, wi);
                    for (int s = j; s < n; s += len)
                        butterfly<checked> (x + 2 * s, x + 2 * (s + half), wr, wi);
                }
            }
            else
            {
                for (int s = 0; s < n; s += len)
                    for (int j = 0; j < half; ++j)
                    {
                        twiddle (j * stride, wr, wi);
                        butterfly<checked> (x + 2 * (s + j), x + 2 * (s + j + half), wr, wi);
                    }
            }
        }
    }

    template <bool conjugate>
    void transform (const FftPlan& plan, std::complex<float>* data)
    {
        const int n = plan.size;
        for (int i = 0; i < n; ++i)
        {
            const int j = plan.bitReverse[(size_t) i];
            if (i < j)
                std::swap (data[i], data[j]);
        }

        float* x = reinterpret_cast<float*> (data);
        if (allModerate (x, 2 * n))
            runStages<conjugate, false> (plan, x);
        else
            runStages<conjugate, true> (plan, x);
    }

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

void FftPlan::forward (std::complex<float>* data) const
{
    transform<false> (*this, data);
}

void FftPlan::inverse (std::complex<float>* data) const
{
    transform<true> (*this, data);
    const float scale = 1.0f / (float) size;
    for (int i = 0; i < size; ++i)
        data[i] *= scale;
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
