// Biquads in series, one step at a time or several filters side by side.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace kavofr
{

// One step of a normalised biquad (a0 = 1) in transposed direct form II. Every
// cascade runs through it, so that a filter's arithmetic and its order are the
// same whether it runs alone or side by side with others.
inline float filterStep (float x, float b0, float b1, float b2, float a1, float a2, float& s1, float& s2) noexcept
{
    const float y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

// Bitwise choice between two floats (mask all ones: a), in a form loops vectorise.
inline float select (std::uint32_t mask, float a, float b) noexcept
{
    return std::bit_cast<float> ((std::bit_cast<std::uint32_t> (a) & mask)
                                 | (std::bit_cast<std::uint32_t> (b) & ~mask));
}

// Coefficients and state of Filters biquads in series on Channels channels;
// lane k * Channels + c holds filter k on channel c.
template <int Channels, int Filters>
struct CascadeLanes
{
    static constexpr int lanes = Channels * Filters;
    float b0[lanes], b1[lanes], b2[lanes], a1[lanes], a2[lanes];
    float s1[lanes], s2[lanes];

    template <typename Filter>
    void loadCoefficients (int k, const Filter& filter) noexcept
    {
        for (int l = k * Channels; l < (k + 1) * Channels; ++l)
            b0[l] = filter.b0, b1[l] = filter.b1, b2[l] = filter.b2, a1[l] = filter.a1, a2[l] = filter.a2;
    }

    // b0 = 1 and the rest 0 with zero state: the lane hands on its input unchanged.
    void passThrough (int k) noexcept
    {
        for (int l = k * Channels; l < (k + 1) * Channels; ++l)
        {
            b0[l] = 1.0f;
            b1[l] = b2[l] = a1[l] = a2[l] = s1[l] = s2[l] = 0.0f;
        }
    }

    template <typename Filter>
    void loadState (int k, const Filter& filter) noexcept
    {
        for (int c = 0; c < Channels; ++c)
            s1[k * Channels + c] = filter.s1[c], s2[k * Channels + c] = filter.s2[c];
    }

    template <typename Filter>
    void storeState (int k, Filter& filter) const noexcept
    {
        for (int c = 0; c < Channels; ++c)
            filter.s1[c] = s1[k * Channels + c], filter.s2[c] = s2[k * Channels + c];
    }
};

// One step of every lane of f: out[l] from in[l].
template <int Channels, int Filters>
inline void stepLanes (CascadeLanes<Channels, Filters>& f, const float* in, float* out) noexcept
{
    for (int l = 0; l < Channels * Filters; ++l)
        out[l] = filterStep (in[l], f.b0[l], f.b1[l], f.b2[l], f.a1[l], f.a2[l], f.s1[l], f.s2[l]);
}

// The same where only the lanes of filters whose sample lies in the run work
// (while a wavefront fills and drains): the others pass their input on and keep
// their state. Filter k works at step t on sample t - delay[k].
template <int Channels, int Filters>
inline void stepLanesInRun (CascadeLanes<Channels, Filters>& f, const float* in, float* out,
                            const std::int32_t* delayOfLane, int t, int numSamples) noexcept
{
    for (int l = 0; l < Channels * Filters; ++l)
    {
        const float x = in[l];
        float s1 = f.s1[l], s2 = f.s2[l];
        const float y = filterStep (x, f.b0[l], f.b1[l], f.b2[l], f.a1[l], f.a2[l], s1, s2);
        const std::int32_t sample = t - delayOfLane[l];
        const auto works = (std::uint32_t) 0 - (std::uint32_t) ((sample >= 0) & (sample < numSamples));
        f.s1[l] = select (works, s1, f.s1[l]);
        f.s2[l] = select (works, s2, f.s2[l]);
        out[l] = select (works, y, x);
    }
}

// The steps of a wavefront over numSamples samples whose deepest filter lags
// depth samples behind: step (t, filling), filling a std::true_type while the
// wavefront fills and drains and a std::false_type while every filter has a sample.
template <typename Step>
void runWavefront (int depth, int numSamples, Step&& step)
{
    const int steps = numSamples + depth;
    int t = 0;
    for (; t < std::min (depth, steps); ++t)
        step (t, std::true_type {});
    for (; t < numSamples; ++t)
        step (t, std::false_type {});
    for (; t < steps; ++t)
        step (t, std::true_type {});
}

// Runs the cascade in place over numSamples samples as a wavefront: at step t
// filter k works on sample t - k, so that the filters of one step do not depend
// on each other and run side by side. Each filter still takes its samples in
// order through filterStep, so the result is that of running the filters one
// after the other, sample by sample. beforeStep (t) may change filter k from
// step t on, which then applies from sample t - k.
template <int Channels, int Filters, typename BeforeStep>
void runCascade (CascadeLanes<Channels, Filters>& f, float* const* signal, int numSamples,
                 BeforeStep&& beforeStep) noexcept
{
    constexpr int lanes = Channels * Filters;
    constexpr int depth = Filters - 1;
    std::int32_t delayOfLane[lanes];
    for (int l = 0; l < lanes; ++l)
        delayOfLane[l] = l / Channels;

    // io[l] is lane l's input; its output becomes the input of the next filter's lane.
    float io[lanes + Channels] {};
    auto step = [&] (int t, auto filling) {
        beforeStep (t);
        for (int c = 0; c < Channels; ++c)
            io[c] = t < numSamples ? signal[c][t] : 0.0f;
        float out[lanes];
        if constexpr (filling)
            stepLanesInRun (f, io, out, delayOfLane, t, numSamples);
        else
            stepLanes (f, io, out);
        for (int l = 0; l < lanes; ++l)
            io[l + Channels] = out[l];
        if (t >= depth)
            for (int c = 0; c < Channels; ++c)
                signal[c][t - depth] = io[lanes + c];
    };

    runWavefront (depth, numSamples, step);
}

// Any filter records with coefficients b0 .. a2 and per-channel states s1[c], s2[c], all running.
template <int Channels, int Filters, typename Filter>
void runFilters (Filter* const* filters, float* const* signal, int numSamples) noexcept
{
    CascadeLanes<Channels, Filters> f;
    for (int k = 0; k < Filters; ++k)
    {
        f.loadCoefficients (k, *filters[k]);
        f.loadState (k, *filters[k]);
    }
    runCascade (f, signal, numSamples, [] (int) {});
    for (int k = 0; k < Filters; ++k)
        f.storeState (k, *filters[k]);
}

} // namespace kavofr
