// Output stage: gain staging, dry delay, ceiling limiter, level match, bypass.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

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

void Engine::readInput (float* const* channels, int index, float* raw)
{
    for (int c = 0; c < numChannels; ++c)
        raw[c] = channels[c][index];
}

void Engine::writeDry (const float* raw, float* dry)
{
    // TODO(output stage)
    dry[0] = raw[0];
    dry[1] = raw[1];
}

void Engine::advanceGainSmoothers()
{
    // TODO(output stage)
}

void Engine::processOutput (float* x, const float*, float* const* channels, int index)
{
    // TODO(output stage)
    for (int c = 0; c < numChannels; ++c)
        channels[c][index] = x[c];
}

} // namespace kavofr
