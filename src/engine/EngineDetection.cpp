// Resonance detection: reference spectrum, target cut and its smoothing.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

namespace
{
    // Envelope through every local peak (and the last bin), linear in dB between them.
    void tracePeakEnvelope (const float* s, float* envelope, int numBins)
    {
        const int last = numBins - 1;
        envelope[0] = s[0];
        int previous = 0;
        float previousDb = s[0];
        for (int k = 1; k <= last; ++k)
        {
            const bool isPeak = k == last
                                || (s[k] >= s[k - 1] && s[k] >= s[k + 1] && (k < 2 || s[k] >= s[k - 2])
                                    && (k + 2 >= numBins || s[k] >= s[k + 2]));
            if (! isPeak)
                continue;
            const int span = k - previous;
            const float rise = s[k] - previousDb;
            for (int i = 1; i <= span; ++i)
                envelope[previous + i] = previousDb + (float) i * rise / (float) span;
            previous = k;
            previousDb = s[k];
        }
    }

    void accumulatePrefix (const float* values, double* prefix, int count)
    {
        prefix[0] = 0.0;
        for (int k = 0; k < count; ++k)
            prefix[k + 1] = prefix[k] + (double) values[k];
    }

    // Mean of the envelope over [k / ratio, k * ratio], at least five bins wide;
    // bin 0 (DC) never enters a window.
    void averageLogSymmetric (const float* envelope, const double* prefix, float* reference, int numBins, float ratio)
    {
        const int last = numBins - 1;
        reference[0] = envelope[0];
        for (int k = 1; k <= last; ++k)
        {
            // Bounds checked as floats, before they become indices: a ratio that is not
            // a number gives the narrow window instead of an out-of-range read.
            const float below = std::floor ((float) k / ratio);
            const float above = std::ceil ((float) k * ratio);
            int lo = below >= 1.0f ? (int) std::min (below, (float) last) : 1;
            int hi = above < (float) last ? std::max (1, (int) above) : last;
            if (hi - lo <= 3)
            {
                lo = std::max (1, k - 2);
                hi = std::min (last, k + 2);
            }
            reference[k] = (float) ((prefix[hi + 1] - prefix[lo]) / (double) (hi - lo + 1));
        }
    }

    // Every cut widens to +-2 bins.
    void spreadCut (const float* target, float* spread, int numBins)
    {
        const int last = numBins - 1;
        for (int k = 0; k <= last; ++k)
        {
            float deepest = 0.0f;
            for (int j = std::max (0, k - 2); j <= std::min (last, k + 2); ++j)
                deepest = std::min (deepest, target[j]);
            spread[k] = deepest;
        }
    }

    void smoothAcrossBins (const float* spread, float* smoothed, int numBins)
    {
        const int last = numBins - 1;
        for (int k = 1; k < last; ++k)
            smoothed[k] = 0.25f * spread[k - 1] + 0.5f * spread[k] + 0.25f * spread[k + 1];
        smoothed[0] = 0.0f;
        smoothed[last] = spread[last];
    }

    void smoothInTime (const float* target, float* cut, int numBins, float attack, float release)
    {
        for (int k = 0; k < numBins; ++k)
        {
            const float coefficient = target[k] < cut[k] ? attack : release;
            cut[k] = target[k] + coefficient * (cut[k] - target[k]);
        }
    }
} // namespace

float focusWeight (float f, float lo, float hi)
{
    if (f < lo)
        return clamp01 (1.0f + 2.0f * std::log2 (f / lo));
    if (f > hi)
        return clamp01 (1.0f - 2.0f * std::log2 (f / hi));
    return 1.0f;
}

CutLimits Engine::cutLimits() const
{
    CutLimits limits;
    limits.binHz = sampleRate / (float) fftSize;
    float maxDb = -200.0f;
    for (int k = 1; k < numBins; ++k)
        maxDb = std::max (maxDb, spectrumDb[(size_t) k]);
    limits.floorDb = maxDb - 70.0f;
    limits.thresholdDb = 9.0f - 7.0f * clamp01 (params.sensitivity);
    limits.maxCut = params.resDepth * block.liftAmount;
    limits.focusLo = std::max (params.focusLo, 20.0f);
    limits.focusHi = std::max (params.focusHi, 1.5f * limits.focusLo);
    limits.profileWeight = params.useProfile && hasProfile ? clamp01 (params.profileAmt) : 0.0f;
    limits.learning = learnActive;
    return limits;
}

void Engine::detect()
{
    if (params.detector == Detector::harmonic)
        harmonicTargetCut();
    else
        spectralTargetCut();
    smoothCut();
}

void Engine::spectralTargetCut()
{
    const int last = numBins - 1;
    const float* s = spectrumDb.data();

    tracePeakEnvelope (s, peakEnvelopeDb.data(), numBins);
    accumulatePrefix (peakEnvelopeDb.data(), envelopePrefix.data(), numBins);
    const float ratio = std::pow (2.0f, 1.0f - 0.8f * clamp01 (params.sharpness));
    averageLogSymmetric (peakEnvelopeDb.data(), envelopePrefix.data(), referenceDb.data(), numBins, ratio);

    const CutLimits limits = cutLimits();
    const float thr = limits.thresholdDb;
    const float maxCut = limits.maxCut;

    for (int k = 1; k <= last; ++k)
    {
        const float f = (float) k * limits.binHz;
        const float w = focusWeight (f, limits.focusLo, limits.focusHi);
        const float excess = s[k] - referenceDb[(size_t) k];
        const bool audible = s[k] > limits.floorDb && s[k] > -90.0f;

        if (limits.learning && audible && w > 0.0f && f >= 20.0f && f <= 20000.0f)
            accumulateLearning (k, f, excess, thr, w);

        float c = 0.0f;
        if (audible && w > 0.0f && maxCut > 0.0f)
        {
            const float profileFloor = 0.9f * limits.profileWeight * profileBinDb[(size_t) k];
            const float excessCut = 0.85f * std::max (excess - thr, 0.0f);
            c = w * std::min (std::max (profileFloor, excessCut), maxCut);
        }
        targetCutDb[(size_t) k] = -c;
    }
    targetCutDb[0] = 0.0f;
}

// Spread, spectral and time smoothing of targetCutDb, whichever detector wrote it.
void Engine::smoothCut()
{
    // The envelope and reference are no longer needed: reuse them as scratch.
    spreadCut (targetCutDb.data(), peakEnvelopeDb.data(), numBins);
    smoothAcrossBins (peakEnvelopeDb.data(), referenceDb.data(), numBins);

    const float dt = (float) hopSize / sampleRate;
    const float attack = std::exp (-dt / 0.006f);
    const float release = std::exp (-dt / (0.35f - 0.3f * clamp01 (params.speed)));
    smoothInTime (referenceDb.data(), cutDb.data(), numBins, attack, release);
}

} // namespace kavofr
