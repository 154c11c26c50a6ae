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

// One step of a normalised biquad (a0 = 1) in transposed direct form II on every
// lane of vectors of biquads: y, s1 and s2 from the input x. The wavefronts do
// these operations in this order on every lane, so that a filter's arithmetic is
// the same whether it runs alone or side by side with others. A wavefront's step
// while it fills or drains passes a works mask: where it is clear the lane's
// sample lies outside the run, and the lane hands x on and keeps its state.
template <typename Float>
KAVO_KERNEL void stepVector (Float& y, Float& s1, Float& s2, const Float& x, const Float& b0, const Float& b1,
                             const Float& b2, const Float& a1, const Float& a2) noexcept
{
    y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
}

// out = mask ? a : b lane by lane, for masks of all bits set or clear: one
// blend where the form has it.
template <typename Float, typename Int>
KAVO_KERNEL void blendLanes (Float& out, const Int& mask, const Float& a, const Float& b) noexcept
{
    out = mask ? a : b;
}

template <typename Float, typename Int>
KAVO_KERNEL void stepVector (Float& y, Float& s1, Float& s2, const Float& x, const Float& b0, const Float& b1,
                             const Float& b2, const Float& a1, const Float& a2, const Int& works) noexcept
{
    Float out, next1 = s1, next2 = s2;
    stepVector (out, next1, next2, x, b0, b1, b2, a1, a2);
    blendLanes (s1, works, next1, s1);
    blendLanes (s2, works, next2, s2);
    blendLanes (y, works, out, x);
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

    struct Coefficients
    {
        Float b0[vectors] {}, b1[vectors] {}, b2[vectors] {}, a1[vectors] {}, a2[vectors] {};
    };

    Coefficients coefficients;
    Float s1[vectors] {}, s2[vectors] {};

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

    // Lane by lane: the coefficients of a whole chain are loaded at once, and
    // building a vector per filter and coefficient cost more than the loads'
    // wait on these stores.
    template <typename Filter>
    KAVO_KERNEL static void loadCoefficients (Coefficients& c, int k, const Filter& filter) noexcept
    {
        const int j = vectorOf (k);
        for (int i = firstLaneOf (k); i < firstLaneOf (k) + Channels; ++i)
        {
            c.b0[j][i] = filter.b0;
            c.b1[j][i] = filter.b1;
            c.b2[j][i] = filter.b2;
            c.a1[j][i] = filter.a1;
            c.a2[j][i] = filter.a2;
        }
    }

    template <typename Filter>
    KAVO_KERNEL void loadCoefficients (int k, const Filter& filter) noexcept
    {
        loadCoefficients (coefficients, k, filter);
    }

    // b0 = 1 and the rest 0: with zero state the lane hands on its input unchanged.
    KAVO_KERNEL static void passThroughCoefficients (Coefficients& c, int k) noexcept
    {
        setLanes (c.b0, k, 1.0f);
        for (Float* v : { c.b1, c.b2, c.a1, c.a2 })
            setLanes (v, k, 0.0f);
    }

    KAVO_KERNEL void passThrough (int k) noexcept
    {
        passThroughCoefficients (coefficients, k);
        setLanes (s1, k, 0.0f);
        setLanes (s2, k, 0.0f);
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
};

// Runs the chain in place over numSamples samples as a wavefront: at step t
// filter k works on sample t - k, so that the filters of one step do not depend
// on each other and run side by side. Each filter still takes its samples in
// order with the operations of stepVector, so the result is that of running
// the filters one after the other, sample by sample.
//
// The coefficients may change at samples u = firstChange, firstChange +
// changeInterval, ... below numSamples (changeInterval at least Filters, so
// that one change has reached every filter before the next): before the step
// of sample u, change (next) sets in next (the coefficients in use) those that
// each filter takes from its own sample u on, and returns the filters that end
// there (bit k for filter k). An ending filter passes its input on from sample
// u, with zero state, and end (k, s1, s2) receives its state per channel as of
// the sample before. The run between changes and outside the wavefront's
// filling and draining is a loop of plain steps with the states in registers.
template <int Channels, int Filters, int Width, typename Change, typename End>
KAVO_KERNEL void runCascade (ChainLanes<Channels, Filters, Width>& f, float* const* signal, int numSamples,
                             int firstChange, int changeInterval, Change&& change, End&& end) noexcept
{
    using Lanes = ChainLanes<Channels, Filters, Width>;
    using Float = typename Lanes::Float;
    using Int = typename Lanes::Int;
    constexpr int vectors = Lanes::vectors;
    constexpr int depth = Filters - 1;
    constexpr int outVector = Lanes::vectorOf (depth), outLane = Lanes::firstLaneOf (depth);
    static_assert (Filters <= 32, "the ending filters are bits of a 32-bit word");

    Int filterOf[vectors]; // the filter of each lane: it works at step t on sample t - filterOf
    for (int j = 0; j < vectors; ++j)
        for (int i = 0; i < Width; ++i)
            filterOf[j][i] = j + vectors * (i / Channels);
    Float s1[vectors], s2[vectors], y[vectors] {};
    for (int j = 0; j < vectors; ++j)
        s1[j] = f.s1[j], s2[j] = f.s2[j];
    // Once a change has reached every filter, next is again the coefficients in use.
    typename Lanes::Coefficients now = f.coefficients, next = now;
    std::uint32_t ending = 0;
    int changedAt = 0;

    Int lanesOf[Filters]; // the lanes of filter k in its vector
    for (int k = 0; k < Filters; ++k)
        lanesOf[k] = filterOf[Lanes::vectorOf (k)] == k;

    // Filter k takes the coefficients of the change under way.
    const auto switchFilter = [&] (int k) KAVO_KERNEL_LAMBDA {
        if ((ending >> k) & 1u) [[unlikely]]
        {
            // The vector is chosen among constant indices, so that the states are
            // never indexed at run time and stay in registers.
            unrolled<vectors> ([&] (auto j) KAVO_KERNEL_LAMBDA {
                if (j != Lanes::vectorOf (k))
                    return;
                float endS1[Channels], endS2[Channels];
                const Float state1 = s1[j], state2 = s2[j];
                for (int c = 0; c < Channels; ++c)
                {
                    endS1[c] = state1[Lanes::firstLaneOf (k) + c];
                    endS2[c] = state2[Lanes::firstLaneOf (k) + c];
                }
                end (k, endS1, endS2);
                const Float zero {};
                blendLanes (s1[j], lanesOf[k], zero, s1[j]);
                blendLanes (s2[j], lanesOf[k], zero, s2[j]);
            });
        }
        const int j = (int) ((unsigned) k % vectors);
        blendLanes (now.b0[j], lanesOf[k], next.b0[j], now.b0[j]);
        blendLanes (now.b1[j], lanesOf[k], next.b1[j], now.b1[j]);
        blendLanes (now.b2[j], lanesOf[k], next.b2[j], now.b2[j]);
        blendLanes (now.a1[j], lanesOf[k], next.a1[j], now.a1[j]);
        blendLanes (now.a2[j], lanesOf[k], next.a2[j], now.a2[j]);
    };

    // masked: the wavefront fills or drains; switching: a change is under way.
    const auto step = [&] (int t, auto masked, auto switching) KAVO_KERNEL_LAMBDA {
        if constexpr (switching)
            switchFilter (t - changedAt);

        Float in {}, x[vectors];
        for (int c = 0; c < Channels; ++c)
            in[c] = ! masked || t < numSamples ? signal[c][t] : 0.0f;
        shiftInFilter<Channels> (x[0], y[vectors - 1], in);
        for (int j = 1; j < vectors; ++j)
            x[j] = y[j - 1];

        unrolled<vectors> ([&] (auto j) KAVO_KERNEL_LAMBDA {
            if constexpr (masked)
            {
                const Int works = (filterOf[j] <= t) & (filterOf[j] > t - numSamples);
                stepVector (y[j], s1[j], s2[j], x[j], now.b0[j], now.b1[j], now.b2[j], now.a1[j], now.a2[j], works);
            }
            else
                stepVector (y[j], s1[j], s2[j], x[j], now.b0[j], now.b1[j], now.b2[j], now.a1[j], now.a2[j]);
        });
        if (! masked || t >= depth)
            for (int c = 0; c < Channels; ++c)
                signal[c][t - depth] = y[outVector][outLane + c];
    };
    const auto steps = [&] (int from, int to, auto masked, auto switching) KAVO_KERNEL_LAMBDA {
        for (int t = from; t < to; ++t)
            step (t, masked, switching);
    };

    const int lastStep = numSamples + depth;
    int nextChange = firstChange < numSamples ? firstChange : lastStep;
    int switchEnd = 0; // the step after the change under way has reached the last filter
    for (int t = 0; t < lastStep;)
    {
        if (t == nextChange)
        {
            ending = change (next);
            for (std::uint32_t e = ending; e != 0; e &= e - 1)
                Lanes::passThroughCoefficients (next, std::countr_zero (e));
            changedAt = t;
            switchEnd = t + Filters;
            nextChange = t + changeInterval < numSamples ? t + changeInterval : lastStep;
        }
        int to = nextChange;
        for (const int edge : { depth, numSamples, switchEnd })
            if (edge > t)
                to = std::min (to, edge);
        const bool masked = t < depth || t >= numSamples;
        if (t < switchEnd)
        {
            if (masked)
                steps (t, to, std::true_type {}, std::true_type {});
            else
                steps (t, to, std::false_type {}, std::true_type {});
        }
        else if (masked)
            steps (t, to, std::true_type {}, std::false_type {});
        else
            steps (t, to, std::false_type {}, std::false_type {});
        t = to;
    }
    for (int j = 0; j < vectors; ++j)
        f.s1[j] = s1[j], f.s2[j] = s2[j];
    f.coefficients = now;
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
    runCascade (
        f, signal, numSamples, numSamples, Filters, [] (auto&) KAVO_KERNEL_LAMBDA { return std::uint32_t {}; },
        [] (int, const float*, const float*) KAVO_KERNEL_LAMBDA {});
    for (int k = 0; k < Filters; ++k)
        f.storeState (k, *filters[k]);
}

} // namespace kavofr
