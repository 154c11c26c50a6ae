// Output stage: gain staging, dry delay, ceiling limiter, level match, bypass.
#include "Engine.h"
#include "LoopMath.h"
#include "RunLoops.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kavofr
{

namespace
{
// 1 / channels, for one or two: exact, so that x * channelShare (c) is the bits of x / c.
float channelShare (int channels) { return channels == 2 ? 0.5f : 1.0f; }

//------------------------------------------------------------------------------ the stage's laws
// One sample each; the loops below only schedule them.

// A mean square's input term: the sample's power (the sum of its channels' squares) times
// 1 - smoothing, per channel.
KAVO_KERNEL float powerTerm (float sumOfSquares, float oneMinusSmoothing, float perChannel) noexcept
{
    return oneMinusSmoothing * sumOfSquares * perChannel;
}

// One step of a mean square, its input term from powerTerm.
KAVO_KERNEL float meanSquareStep (float meanSquare, float smoothing, float term) noexcept
{
    return meanSquare * smoothing + term;
}

// The ceiling gain a channel asks for: what brings a sample of this magnitude down to the
// ceiling where it is over it and below the gain asked so far, else that gain.
KAVO_KERNEL float ceilingGain (float magnitude, float ceiling, float gainSoFar) noexcept
{
    const float limited = ceiling / magnitude;
    return loopmath::choose ((magnitude > ceiling) & (limited < gainSoFar), limited, gainSoFar);
}

// The limiter's gain reaches a lower target at once and is released towards a higher one.
KAVO_KERNEL float limiterStep (float gain, float target, float release) noexcept
{
    return target < gain ? target : target + (gain - target) * release;
}

// A sample under the limiter's gain, clipped at the ceiling.
KAVO_KERNEL float limitedSample (float x, float gain, float ceiling) noexcept
{
    return runloops::clampTo (x * gain, -ceiling, ceiling);
}

// The level match aims at the ratio of the input's rms level to the output's, within
// -36 and +6 dB, and at unity while the output is all but silent.
KAVO_KERNEL float levelMatchTarget (float outputMeanSquare, float inputMeanSquare) noexcept
{
    const float ratio = std::sqrt (inputMeanSquare / outputMeanSquare);
    const float clamped = runloops::clampTo (ratio, 0.015848929f, 1.9952624f);
    return loopmath::choose (outputMeanSquare > 1e-9f, clamped, 1.0f);
}

// One step of the level-match gain's one-pole glide (smoothing s, q = 1 - s). Near its
// target a step shrinks below half a float spacing and the gain would stall there (0.0007
// above 1 at 384 kHz, past the ceiling for good); a step that no longer moves it lands on
// the target.
KAVO_KERNEL float levelMatchStep (float gain, float target, float s, float q) noexcept
{
    const float matched = gain * s + target * q;
    return matched == gain ? target : matched;
}

// The processed sample at the level-match gain, clipped at full scale.
KAVO_KERNEL float matchedSample (float y, float matchGain) noexcept
{
    return runloops::clampTo (y * matchGain, -1.0f, 1.0f);
}

// The processed sample faded towards the delta; either end gives its signal exactly.
KAVO_KERNEL float towardsDelta (float processed, float delta, float mix) noexcept
{
    return processed * (1.0f - mix) + delta * mix;
}

// The wet sample faded towards the dry one by the bypass ramp.
KAVO_KERNEL float towardsDry (float wet, float dry, float mix) noexcept { return (dry - wet) * mix + wet; }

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

// A linear ramp over a run, each sample's value into values; it waits hold samples (counted
// down) before it moves. Returns whether it moved.
bool rampRun (float& value, float target, float step, int& hold, float* values, int numSamples)
{
    float v = value;
    if (v == target)
    {
        std::fill_n (values, numSamples, v);
        hold = std::max (0, hold - numSamples);
        return false;
    }
    int wait = hold;
    for (int j = 0; j < numSamples; ++j)
    {
        if (wait > 0)
            --wait;
        else
            v = stepTowards (v, target, step);
        values[j] = v;
    }
    hold = wait;
    value = v;
    return true;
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

    for (auto& line : deltaDelay)
        line.assign ((size_t) limiterLookahead + 1, 0.0f);
    deltaWriteIndex = 0;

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
        std::fill (deltaDelay[c].begin(), deltaDelay[c].end(), 0.0f);
    }
    dryWriteIndex = 0;
    deltaWriteIndex = 0;
    limiterWriteIndex = 0;
    limiterWindow.clear();
}

// Reads a run of the input into runSignal (a non-finite sample enters as silence:
// it would stay for good in every filter state and mean square after it), the
// block's input peak, each sample's input power term and the dry samples.
void Engine::readInput (float* const* channels, int index, int numSamples)
{
    runVectorised (wideVectors, [&] {
        const int n = numSamples;
        for (int c = 0; c < numChannels; ++c)
        {
            const float* in = channels[c] + index;
            float* raw = runSignal[c].data();
            for (int j = 0; j < n; ++j)
                raw[j] = loopmath::choose (loopmath::isFinite (in[j]), in[j], 0.0f);
            blockInputPeak = runloops::peakMagnitude (raw, n, blockInputPeak);
        }
        if (numChannels < 2)
        {
            std::fill_n (runSignal[1].data(), n, 0.0f);
            std::fill_n (runDry[1].data(), n, 0.0f);
        }

        const float q = 1.0f - block.powerSmoothing;
        const float perChannel = channelShare (numChannels);
        float* power = runInputPower.data();
        for (int j = 0; j < n; ++j)
        {
            float sumOfSquares = 0.0f;
            sumOfSquares += runSignal[0][(size_t) j] * runSignal[0][(size_t) j];
            power[j] = sumOfSquares;
        }
        if (numChannels == 2)
            for (int j = 0; j < n; ++j)
                power[j] += runSignal[1][(size_t) j] * runSignal[1][(size_t) j];
        for (int j = 0; j < n; ++j)
            power[j] = powerTerm (power[j], q, perChannel);

        // The dry path: in full quality the raw input delayed by exactly fullLatency.
        // Zero latency leaves the delay line alone: a switch of mode clears it.
        if (lastLowLatency)
            for (int c = 0; c < numChannels; ++c)
                std::copy_n (runSignal[c].data(), n, runDry[c].data());
        else
        {
            int writeIndex = dryWriteIndex;
            for (int c = 0; c < numChannels; ++c)
                writeIndex = runloops::delayRun (dryDelay[c], dryWriteIndex, runSignal[c].data(), runDry[c].data(), n);
            dryWriteIndex = writeIndex;
        }
    });
}

void Engine::applyInputGain (float* const* signal, int numSamples)
{
    runVectorised (wideVectors, [&] {
        const float s = block.gainSmoothing;
        float* gain = runGain.data();
        const bool held =
            runloops::smoothRun (smoothedInputGain, s, block.inputGainTarget * (1.0f - s), gain, numSamples);
        if (held && smoothedInputGain == 1.0f)
            return;
        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < numSamples; ++j)
                signal[c][j] *= gain[j];
    });
}

void Engine::advanceOutputGain (int numSamples)
{
    const float s = block.gainSmoothing;
    runloops::smoothRun (smoothedOutputGain, s, block.outputGainTarget * (1.0f - s), runGain.data(), numSamples);
}

// Turns each sample's instantaneous ceiling gain into the smoothed limiter gain;
// in zero latency, unless the gain holds, only the window is moved and the
// recursion left to the caller (returns true), that it may run beside others.
bool Engine::startLimiter (float* gains, int numSamples)
{
    // With nothing over the ceiling and nothing under 1 in the window, every sample
    // would empty the window and stay in it alone; a gain that a release step no
    // longer moves (1, or just under it where the step rounds away) stays.
    const float release = block.limiterRelease;
    const float held = limiterGain;
    const bool windowAtOne = limiterWindow.empty() || limiterWindow.front().gain >= 1.0f;
    if (windowAtOne && held <= 1.0f && limiterStep (held, 1.0f, release) == held
        && runloops::allEqual (gains, numSamples, 1.0f))
    {
        std::fill_n (gains, numSamples, held);
        blockLowestLimiterGain = std::min (blockLowestLimiterGain, held);
        limiterSampleCounter += numSamples;
        limiterWindow.clear();
        limiterWindow.pushBack ({ limiterSampleCounter - 1, 1.0f });
        return false;
    }

    if (lastLowLatency)
    {
        // Zero latency aims at the instantaneous gain; the window only has to end the run
        // as it would. It then holds the samples of the last limiterLookahead + 1 under
        // every later one, which those samples alone leave in an emptied window.
        const int windowed = std::min (numSamples, limiterLookahead + 1);
        const std::int64_t start = limiterSampleCounter;
        limiterSampleCounter = start + numSamples;
        if (windowed < numSamples)
        {
            // Equal gains each take the place of the one before: the last stays alone.
            limiterWindow.clear();
            const float last = gains[numSamples - 1];
            if (runloops::allEqual (gains + numSamples - windowed, windowed, last))
            {
                limiterWindow.pushBack ({ limiterSampleCounter - 1, last });
                return true;
            }
        }
        for (int j = numSamples - windowed; j < numSamples; ++j)
        {
            limiterSampleCounter = start + j;
            limiterTarget (*this, gains[j]);
        }
        limiterSampleCounter = start + numSamples;
        return true;
    }

    float gain = limiterGain;
    float lowest = blockLowestLimiterGain;
    for (int j = 0; j < numSamples; ++j)
    {
        gain = limiterStep (gain, limiterTarget (*this, gains[j]), release);
        ++limiterSampleCounter;
        gains[j] = gain;
        lowest = std::min (lowest, gain);
    }
    limiterGain = gain;
    blockLowestLimiterGain = lowest;
    return false;
}

// The output stage over a run. Its recursions (limiter, mean squares, level match,
// bypass) run sample by sample over arrays; everything between them runs over
// the whole run in loops that vectorise. inputPower holds each sample's input
// power term (readInput), turned here into the input mean square after it; null,
// the input mean square holds (the stage driven on its own).
void Engine::processOutput (float* const* signal, const float* const* dry, const float* outputGain,
                            const float* inputPower, float* const* channels, int index, int numSamples)
{
    runVectorised (wideVectors, [&] {
        const int n = std::min (numSamples, maxRun);
        if (n < 1)
            return;
        const float ceiling = block.ceilingLinear;

        // Output gain and the instantaneous ceiling gain; a NaN made upstream is kept
        // out of the limiter and the level match.
        float gains[maxRun];
        std::fill_n (gains, n, 1.0f);
        int silenced = 0;
        float peak = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            float* v = signal[c];
            for (int j = 0; j < n; ++j)
                v[j] = runloops::finiteOrSilence (v[j] * outputGain[j], silenced);
            peak = runloops::peakMagnitude (v, n, peak);
        }
        // Under the ceiling every gain stays 1.
        if (peak > ceiling)
            for (int c = 0; c < numChannels; ++c)
            {
                const float* v = signal[c];
                for (int j = 0; j < n; ++j)
                    gains[j] = ceilingGain (std::abs (v[j]), ceiling, gains[j]);
            }

        const bool limiting = startLimiter (gains, n);
        const float release = block.limiterRelease;
        float limitGain = limiterGain;
        float lowest = blockLowestLimiterGain;
        const auto limitStep = [&] (int j) KAVO_KERNEL_LAMBDA {
            limitGain = limiterStep (limitGain, gains[j], release);
            gains[j] = limitGain;
            lowest = std::min (lowest, limitGain);
        };

        // In full quality the signal waits for the look-ahead so that the gain is down before its peak.
        const float p = block.powerSmoothing;
        const float q = 1.0f - p;
        const float perChannel = channelShare (numChannels);
        float meanSquares[maxRun];
        const auto limitPiece = [&] (int first, int count) KAVO_KERNEL_LAMBDA {
            float* const squares = meanSquares + first;
            std::fill_n (squares, count, 0.0f);
            // Zero latency leaves the delay line alone (a switch of mode clears it).
            int writeIndex = limiterWriteIndex;
            for (int c = 0; c < numChannels; ++c)
            {
                float* v = signal[c] + first;
                float delayed[maxRun];
                if (! lastLowLatency)
                    writeIndex = runloops::delayRun (limiterDelay[c], limiterWriteIndex, v, delayed, count);
                const float* source = lastLowLatency ? v : delayed;
                const float* g = gains + first;
                for (int j = 0; j < count; ++j)
                {
                    const float y = limitedSample (source[j], g[j], ceiling);
                    v[j] = y;
                    squares[j] += y * y;
                }
            }
            limiterWriteIndex = writeIndex;
            // Level match keeps both mean squares running so that switching it on is in range at once.
            for (int j = 0; j < count; ++j)
                squares[j] = powerTerm (squares[j], q, perChannel);
        };

        // Both mean squares' recursions in one step, so that their latencies overlap.
        float inputMeanSquares[maxRun];
        float meanSquare = outputMeanSquare;
        float inputSquare = inputMeanSquare;
        const auto squareStep = [&] (int j) KAVO_KERNEL_LAMBDA {
            if (inputPower != nullptr)
                inputSquare = meanSquareStep (inputSquare, p, inputPower[j]);
            inputMeanSquares[j] = inputSquare;
            meanSquare = meanSquareStep (meanSquare, p, meanSquares[j]);
            meanSquares[j] = meanSquare;
        };

        // The mean squares follow the limiter a piece behind.
        if (limiting)
            runloops::staggerRecursions<32> (n, limitStep, limitPiece, squareStep);
        else
            runloops::staggerRecursions<32> (
                n, [] (int) KAVO_KERNEL_LAMBDA {}, limitPiece, squareStep);
        if (limiting)
        {
            limiterGain = limitGain;
            blockLowestLimiterGain = lowest;
        }
        outputMeanSquare = meanSquare;
        inputMeanSquare = inputSquare;

        float matchGains[maxRun];
        matchLevels (meanSquares, inputMeanSquares, matchGains, n);

        float bypassMixes[maxRun];
        rampBypass (bypassMixes, n);

        // Listening to the delta, the wet signal fades to it (formed by process() in runDelta).
        float deltaMixes[maxRun];
        const bool listening = rampDelta (deltaMixes, n);
        if (listening)
            finishDelta (outputGain, n);

        for (int c = 0; c < numChannels; ++c)
        {
            const float* y = signal[c];
            const float* d = dry[c];
            const float* removed = runDelta[c].data();
            float* out = channels[c] + index;
            std::int32_t peak = std::bit_cast<std::int32_t> (blockOutputPeak);
            if (listening)
                for (int j = 0; j < n; ++j)
                {
                    const float wet = towardsDelta (matchedSample (y[j], matchGains[j]), removed[j], deltaMixes[j]);
                    out[j] = runloops::finiteOrSilence (towardsDry (wet, d[j], bypassMixes[j]), silenced);
                    peak = runloops::raisePeakBits (peak, out[j]);
                }
            else
                for (int j = 0; j < n; ++j)
                {
                    const float wet = matchedSample (y[j], matchGains[j]);
                    out[j] = runloops::finiteOrSilence (towardsDry (wet, d[j], bypassMixes[j]), silenced);
                    peak = runloops::raisePeakBits (peak, out[j]);
                }
            blockOutputPeak = std::bit_cast<float> (peak);
        }
        silencedNonFinite += silenced;
    });
}

// The level-match gain of every sample of a run, from the mean squares after it.
void Engine::matchLevels (const float* outputMeanSquares, const float* inputMeanSquares, float* gains, int numSamples)
{
    float* targets = gains; // each target is read before its gain is written
    if (params.levelMatch)
        for (int j = 0; j < numSamples; ++j)
            targets[j] = levelMatchTarget (outputMeanSquares[j], inputMeanSquares[j]);
    else
        std::fill_n (targets, numSamples, 1.0f);

    const float s = block.gainSmoothing;
    const float q = 1.0f - s;
    float gain = levelMatchGain;
    if (! params.levelMatch && gain == 1.0f && levelMatchStep (gain, 1.0f, s, q) == gain)
    {
        std::fill_n (gains, numSamples, gain); // at its target, where a step leaves it
        return;
    }
    for (int j = 0; j < numSamples; ++j)
    {
        gain = levelMatchStep (gain, targets[j], s, q);
        gains[j] = gain;
    }
    levelMatchGain = gain;
}

void Engine::rampBypass (float* mixes, int numSamples)
{
    int noHold = 0;
    rampRun (bypassMix, block.bypassTarget, block.bypassStep, noHold, mixes, numSamples);
}

// The delta fades in and out with the bypass's ramp. Returns whether it is heard in the run.
bool Engine::rampDelta (float* mixes, int numSamples)
{
    const bool moved = rampRun (deltaMix, block.deltaTarget, block.bypassStep, deltaHold, mixes, numSamples);
    return moved || deltaMix > 0.0f;
}

// The run's delta as it is heard: at the output gain, in full quality delayed by the look-ahead
// as the processed signal is, and clipped at the ceiling (which it reaches only where the cut
// removes more than the ceiling's level; the tone, glue and limiter gain never touch it).
void Engine::finishDelta (const float* outputGain, int numSamples)
{
    const float ceiling = block.ceilingLinear;
    int writeIndex = deltaWriteIndex;
    for (int c = 0; c < numChannels; ++c)
    {
        float* removed = runDelta[c].data();
        for (int j = 0; j < numSamples; ++j)
            removed[j] *= outputGain[j];
        if (! lastLowLatency)
        {
            float delayed[maxRun];
            writeIndex = runloops::delayRun (deltaDelay[c], deltaWriteIndex, removed, delayed, numSamples);
            std::copy_n (delayed, numSamples, removed);
        }
        for (int j = 0; j < numSamples; ++j)
            removed[j] = runloops::clampTo (removed[j], -ceiling, ceiling);
    }
    deltaWriteIndex = writeIndex;
}

// The block's largest limiter reduction is that of its lowest gain: one logarithm a block.
void Engine::finishLimiterMeter()
{
    if (blockLowestLimiterGain < 1.0f)
        blockLimitReduction = std::max (blockLimitReduction, -toDb (blockLowestLimiterGain));
}

} // namespace kavofr
