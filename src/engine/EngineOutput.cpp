// Output stage: gain staging, dry delay, ceiling limiter, level match, bypass.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

namespace
{
// Sliding minimum of the instantaneous gain over the last limiterLookahead + 1
// samples; full quality aims at it, zero latency at the instantaneous gain.
float limiterTarget (Engine& e, float instantGain)
{
    auto& window = e.limiterWindow;
    while (! window.empty() && window.back().gain >= instantGain)
        window.popBack();
    window.pushBack ({ e.limiterSampleCounter, instantGain });
    const std::int64_t oldest = e.limiterSampleCounter - e.limiterLookahead;
    while (window.front().index < oldest) // the newest entry always stays
        window.popFront();
    return e.lastLowLatency ? instantGain : window.front().gain;
}
} // namespace

void LimiterWindow::reserve (int capacity)
{
    capacityUsed = std::max (1, capacity);
    slots.assign ((size_t) capacityUsed, {});
    clear();
}

void LimiterWindow::pushBack (Entry e) noexcept
{
    slots[(size_t) wrap (head + count)] = e;
    ++count;
}

void Engine::prepareOutput()
{
    limiterLookahead = (int) std::lround (0.0015 * (double) sampleRate);
    if (limiterLookahead < 2)
        limiterLookahead = 1;
    for (auto& line : limiterDelay)
        line.assign ((size_t) limiterLookahead + 1, 0.0f);
    limiterWriteIndex = 0;
    limiterGain = 1.0f;
    limiterWindow.reserve (limiterLookahead + 2);
    limiterSampleCounter = 0;

    fullLatency = fftSize + limiterLookahead;
    for (auto& line : dryDelay)
        line.assign ((size_t) fullLatency + 1, 0.0f);
}

void Engine::clearDelayLines()
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (limiterDelay[c].begin(), limiterDelay[c].end(), 0.0f);
        std::fill (dryDelay[c].begin(), dryDelay[c].end(), 0.0f);
    }
    dryWriteIndex = 0;
    limiterWriteIndex = 0;
    limiterWindow.clear();
}

// Returns the sample's sum of squares for trackInputPower.
float Engine::readInput (float* const* channels, int index, float* raw)
{
    float sumOfSquares = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        // A non-finite sample from upstream would stay for good in every
        // filter state and mean square after it; it enters as silence.
        const float v = channels[c][index];
        raw[c] = std::isfinite (v) ? v : 0.0f;
        blockInputPeak = std::max (blockInputPeak, std::abs (raw[c]));
        sumOfSquares += raw[c] * raw[c];
    }
    return sumOfSquares;
}

void Engine::trackInputPower (float sumOfSquares)
{
    const float p = block.powerSmoothing;
    inputMeanSquare = inputMeanSquare * p + (1.0f - p) * sumOfSquares / (float) numChannels;
}

void Engine::writeDry (const float* raw, float* dry)
{
    const int readIndex = dryWriteIndex + 1 > fullLatency ? 0 : dryWriteIndex + 1;
    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = dryDelay[c];
        line[(size_t) dryWriteIndex] = raw[c];
        dry[c] = lastLowLatency ? raw[c] : line[(size_t) readIndex];
    }
    dryWriteIndex = readIndex;
}

void Engine::advanceInputGain()
{
    const float s = block.gainSmoothing;
    smoothedInputGain = smoothedInputGain * s + block.inputGainTarget * (1.0f - s);
}

void Engine::advanceOutputGain()
{
    const float s = block.gainSmoothing;
    smoothedOutputGain = smoothedOutputGain * s + block.outputGainTarget * (1.0f - s);
}

void Engine::processOutput (float* x, const float* dry, float* const* channels, int index)
{
    const float ceiling = block.ceilingLinear;
    float instantGain = 1.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        x[c] *= smoothedOutputGain;
        // Keeps a NaN made upstream out of the limiter and the level match.
        if (! std::isfinite (x[c])) [[unlikely]]
        {
            x[c] = 0.0f;
            ++silencedNonFinite;
        }
        const float magnitude = std::abs (x[c]);
        if (magnitude > ceiling)
            instantGain = std::min (instantGain, ceiling / magnitude);
    }

    const float target = limiterTarget (*this, instantGain);
    limiterGain = target < limiterGain ? target : target + (limiterGain - target) * block.limiterRelease;
    ++limiterSampleCounter;

    // In full quality the signal waits for the look-ahead so that the gain is down before its peak.
    float y[2] {};
    float sumOfSquares = 0.0f;
    const int readIndex = limiterWriteIndex + 1 > limiterLookahead ? 0 : limiterWriteIndex + 1;
    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = limiterDelay[c];
        line[(size_t) limiterWriteIndex] = x[c];
        const float source = lastLowLatency ? x[c] : line[(size_t) readIndex];
        y[c] = std::clamp (source * limiterGain, -ceiling, ceiling);
        sumOfSquares += y[c] * y[c];
    }
    limiterWriteIndex = readIndex;
    blockLowestLimiterGain = std::min (blockLowestLimiterGain, limiterGain);

    // Level match keeps both mean squares running so that switching it on is in range at once.
    const float p = block.powerSmoothing;
    outputMeanSquare = outputMeanSquare * p + (1.0f - p) * sumOfSquares / (float) numChannels;
    float matchTarget = 1.0f;
    if (params.levelMatch && outputMeanSquare > 1e-9f)
        matchTarget = std::clamp (std::sqrt (inputMeanSquare / outputMeanSquare), 0.015848929f, 1.9952624f);
    const float s = block.gainSmoothing;
    // Near its target a step shrinks below half a float spacing and the gain would stall
    // there (0.0007 above 1 at 384 kHz, past the ceiling for good); a step that no
    // longer moves it lands on the target.
    const float matched = levelMatchGain * s + matchTarget * (1.0f - s);
    levelMatchGain = matched == levelMatchGain ? matchTarget : matched;

    const float bypassTarget = block.bypassTarget;
    bypassMix = bypassMix < bypassTarget ? std::min (bypassTarget, bypassMix + block.bypassStep)
                                         : std::max (bypassTarget, bypassMix - block.bypassStep);

    for (int c = 0; c < numChannels; ++c)
    {
        const float wet = std::clamp (y[c] * levelMatchGain, -1.0f, 1.0f);
        float out = (dry[c] - wet) * bypassMix + wet;
        if (! std::isfinite (out)) [[unlikely]]
        {
            out = 0.0f;
            ++silencedNonFinite;
        }
        channels[c][index] = out;
        blockOutputPeak = std::max (blockOutputPeak, std::abs (out));
    }
}

// The block's largest limiter reduction is that of its lowest gain: one logarithm a block.
void Engine::finishLimiterMeter()
{
    if (blockLowestLimiterGain < 1.0f)
        blockLimitReduction = std::max (blockLimitReduction, -toDb (blockLowestLimiterGain));
}

} // namespace kavofr
