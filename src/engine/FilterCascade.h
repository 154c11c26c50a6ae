// Biquads in series, one step at a time or several filters side by side.
#pragma once

#include "WideVectors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace kavofr
{

// One step of a normalised biquad (a0 = 1) in transposed direct form II. The
// wavefronts do these operations in this order on every lane, so that a
// filter's arithmetic is the same whether it runs alone or side by side with others.
inline float filterStep (float x, float b0, float b1, float b2, float a1, float a2, float& s1, float& s2) noexcept
{
    const float y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

// One step of filterStep on every lane of vectors of biquads: y, s1 and s2
// from the input x. A wavefront's step while it fills or drains passes a
// works mask: where it is clear the lane's sample lies outside the run, and the
// lane hands x on and keeps its state.
template <typename Float>
KAVO_KERNEL void stepVector (Float& y, Float& s1, Float& s2, const Float& x, const Float& b0, const Float& b1,
                             const Float& b2, const Float& a1, const Float& a2) noexcept
{
    y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
}

template <typename Float, typename Int>
KAVO_KERNEL void stepVector (Float& y, Float& s1, Float& s2, const Float& x, const Float& b0, const Float& b1,
                             const Float& b2, const Float& a1, const Float& a2, const Int& works) noexcept
{
    Float out, next1 = s1, next2 = s2;
    stepVector (out, next1, next2, x, b0, b1, b2, a1, a2);
    selectLanes (s1, works, next1, s1);
    selectLanes (s2, works, next2, s2);
    selectLanes (y, works, out, x);
}

// The steps of a wavefront over numSamples samples whose deepest filter lags
// depth samples behind: step (t, filling), filling a std::true_type while the
// wavefront fills and drains and a std::false_type while every filter has a sample.
template <typename Step>
KAVO_KERNEL void runWavefront (int depth, int numSamples, Step&& step)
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

// out = the chain's input in lanes 0 .. Channels - 1, then the lanes of last moved up by Channels.
template <int Channels, typename Float, int... I>
KAVO_KERNEL void shiftInFilter (Float& out, const Float& last, const Float& input,
                                std::integer_sequence<int, I...>) noexcept
{
    constexpr int width = (int) sizeof...(I);
    out = __builtin_shufflevector (last, input, (I < Channels ? width + I : I - Channels)...);
}

template <int Channels, typename Float>
KAVO_KERNEL void shiftInFilter (Float& out, const Float& last, const Float& input) noexcept
{
    shiftInFilter<Channels> (out, last, input, std::make_integer_sequence<int, sizeof (Float) / sizeof (float)> {});
}

// A chain of Filters biquads in series on Channels channels, laid out for a
// wavefront in vectors of Width lanes: filter k sits in vector k % vectors, at
// lanes (k / vectors) * Channels + c. Each filter's input is then the output of
// the same lanes of the vector before it, and only the first vector's input
// moves across lanes (by one filter, taking in the chain's input). Lanes beyond
// the last filter fill the last vector; nothing reads what they compute.
template <int Channels, int Filters, int Width>
struct ChainLanes
{
    static constexpr int filtersPerVector = Width / Channels;
    static constexpr int vectors = (Filters + filtersPerVector - 1) / filtersPerVector;
    using Float = typename LaneVector<Width>::Float;
    using Int = typename LaneVector<Width>::Int;

    Float b0[vectors] {}, b1[vectors] {}, b2[vectors] {}, a1[vectors] {}, a2[vectors] {};
    Float s1[vectors] {}, s2[vectors] {};
    // A filter that ends before the current step (endFilter), whose state goes to these.
    int ending = -1;
    float* endingS1 = nullptr;
    float* endingS2 = nullptr;

    static constexpr int vectorOf (int k) { return k % vectors; }
    static constexpr int firstLaneOf (int k) { return k / vectors * Channels; }

    // value on filter k's lanes, as whole vectors (so that the next step's loads
    // take them straight from the store).
    KAVO_KERNEL static void setLanes (Float* v, int k, float value) noexcept
    {
        Int lane, first, mask;
        for (int i = 0; i < Width; ++i)
            lane[i] = i;
        broadcast (first, firstLaneOf (k));
        mask = (lane >= first) & (lane < first + Channels);
        Float values;
        broadcast (values, value);
        selectLanes (v[vectorOf (k)], mask, values, v[vectorOf (k)]);
    }

    template <typename Filter>
    KAVO_KERNEL void loadCoefficients (int k, const Filter& filter) noexcept
    {
        setLanes (b0, k, filter.b0);
        setLanes (b1, k, filter.b1);
        setLanes (b2, k, filter.b2);
        setLanes (a1, k, filter.a1);
        setLanes (a2, k, filter.a2);
    }

    // b0 = 1 and the rest 0 with zero state: the lane hands on its input unchanged.
    KAVO_KERNEL void passThrough (int k) noexcept
    {
        setLanes (b0, k, 1.0f);
        for (Float* v : { b1, b2, a1, a2, s1, s2 })
            setLanes (v, k, 0.0f);
    }

    template <typename Filter>
    KAVO_KERNEL void loadState (int k, const Filter& filter) noexcept
    {
        for (int c = 0; c < Channels; ++c)
        {
            s1[vectorOf (k)][firstLaneOf (k) + c] = filter.s1[c];
            s2[vectorOf (k)][firstLaneOf (k) + c] = filter.s2[c];
        }
    }

    template <typename Filter>
    KAVO_KERNEL void storeState (int k, Filter& filter) const noexcept
    {
        for (int c = 0; c < Channels; ++c)
        {
            filter.s1[c] = s1[vectorOf (k)][firstLaneOf (k) + c];
            filter.s2[c] = s2[vectorOf (k)][firstLaneOf (k) + c];
        }
    }

    // From the current step on, filter k passes its input on; its state as of
    // the step before goes to filter (runCascade stores it before the step).
    template <typename Filter>
    KAVO_KERNEL void endFilter (int k, Filter& filter) noexcept
    {
        ending = k;
        endingS1 = filter.s1;
        endingS2 = filter.s2;
    }
};

// Runs the chain in place over numSamples samples as a wavefront: at step t
// filter k works on sample t - k, so that the filters of one step do not depend
// on each other and run side by side. Each filter still takes its samples in
// order with the operations of filterStep, so the result is that of running
// the filters one after the other, sample by sample. beforeStep (t) may change
// filter k from step t on, which then applies from sample t - k. The states
// stay in registers through the run.
template <int Channels, int Filters, int Width, typename BeforeStep>
KAVO_KERNEL void runCascade (ChainLanes<Channels, Filters, Width>& f, float* const* signal, int numSamples,
                             BeforeStep&& beforeStep) noexcept
{
    using Lanes = ChainLanes<Channels, Filters, Width>;
    using Float = typename Lanes::Float;
    using Int = typename Lanes::Int;
    constexpr int vectors = Lanes::vectors;
    constexpr int depth = Filters - 1;
    constexpr int outVector = Lanes::vectorOf (depth), outLane = Lanes::firstLaneOf (depth);

    Int delay[vectors]; // the filter of each lane: it works at step t on sample t - delay
    for (int j = 0; j < vectors; ++j)
        for (int i = 0; i < Width; ++i)
            delay[j][i] = j + vectors * (i / Channels);
    Float s1[vectors], s2[vectors], y[vectors] {};
    for (int j = 0; j < vectors; ++j)
        s1[j] = f.s1[j], s2[j] = f.s2[j];

    auto step = [&] (int t, auto filling) KAVO_KERNEL_LAMBDA {
        beforeStep (t);
        if (f.ending >= 0) [[unlikely]]
        {
            for (int j = 0; j < vectors; ++j)
                f.s1[j] = s1[j], f.s2[j] = s2[j];
            for (int c = 0; c < Channels; ++c)
            {
                f.endingS1[c] = f.s1[Lanes::vectorOf (f.ending)][Lanes::firstLaneOf (f.ending) + c];
                f.endingS2[c] = f.s2[Lanes::vectorOf (f.ending)][Lanes::firstLaneOf (f.ending) + c];
            }
            f.passThrough (f.ending);
            f.ending = -1;
            for (int j = 0; j < vectors; ++j)
                s1[j] = f.s1[j], s2[j] = f.s2[j];
        }

        Float in {}, x[vectors];
        for (int c = 0; c < Channels; ++c)
            in[c] = t < numSamples ? signal[c][t] : 0.0f;
        shiftInFilter<Channels> (x[0], y[vectors - 1], in);
        for (int j = 1; j < vectors; ++j)
            x[j] = y[j - 1];

        unrolled<vectors> ([&] (auto j) KAVO_KERNEL_LAMBDA {
            if constexpr (filling)
            {
                Int now, tooOld;
                broadcast (now, t);
                broadcast (tooOld, t - numSamples);
                const Int works = (delay[j] <= now) & (delay[j] > tooOld);
                stepVector (y[j], s1[j], s2[j], x[j], f.b0[j], f.b1[j], f.b2[j], f.a1[j], f.a2[j], works);
            }
            else
                stepVector (y[j], s1[j], s2[j], x[j], f.b0[j], f.b1[j], f.b2[j], f.a1[j], f.a2[j]);
        });
        if (t >= depth)
            for (int c = 0; c < Channels; ++c)
                signal[c][t - depth] = y[outVector][outLane + c];
    };

    runWavefront (depth, numSamples, step);
    for (int j = 0; j < vectors; ++j)
        f.s1[j] = s1[j], f.s2[j] = s2[j];
}

// Any filter records with coefficients b0 .. a2 and per-channel states s1[c], s2[c], all running.
template <int Channels, int Filters, int Width, typename Filter>
KAVO_KERNEL void runFilters (Filter* const* filters, float* const* signal, int numSamples) noexcept
{
    ChainLanes<Channels, Filters, Width> f;
    for (int k = 0; k < Filters; ++k)
    {
        f.loadCoefficients (k, *filters[k]);
        f.loadState (k, *filters[k]);
    }
    runCascade (f, signal, numSamples, [] (int) KAVO_KERNEL_LAMBDA {});
    for (int k = 0; k < Filters; ++k)
        f.storeState (k, *filters[k]);
}

} // namespace kavofr
