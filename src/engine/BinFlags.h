// Flags per bin, one byte of 0 or 1 each, as a comparison pass that vectorises
// stores them, read back eight at a time: the work is per set flag, not per bin.
#pragma once

#include "WideVectors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kavofr
{

// For each set of eight flags (flag j in bit j), the positions of those set, in order.
struct SetPositions
{
    std::int32_t at[256][8] {};
    constexpr SetPositions()
    {
        for (int set = 0; set < 256; ++set)
            for (int j = 0, count = 0; j < 8; ++j)
                if ((set >> j) & 1)
                    at[set][count++] = j;
    }
};
inline constexpr SetPositions setPositions;

// Flags for up to this many bins, with room for the zeros after the last word's end.
template <int Bins>
struct BinFlags
{
    static_assert (Bins % 8 == 0);
    std::uint8_t flag[Bins + 8];

    // After the first n flags are set: calls visit (i) for each set flag i < n, in
    // order, for as long as it returns true.
    template <typename Visit>
    KAVO_KERNEL void forEachSet (int n, Visit&& visit)
    {
        std::fill (flag + n, flag + n + 8, std::uint8_t { 0 });
        for (int i = 0; i < n; i += 8)
            for (std::uint64_t word = wordAt (i); word != 0; word &= word - 1)
                if (! visit (i + (std::countr_zero (word) >> 3)))
                    return;
    }

    // After the first n flags are set: writes base + i for each set flag i < n, in
    // order, from out[0], and returns how many. Without a branch per flag: eight
    // are written for every eight flags, so out needs room for 8 beyond its count.
    KAVO_KERNEL int listSet (int n, int base, std::int32_t* out)
    {
        using Int = typename LaneVector<8>::Int;
        std::fill (flag + n, flag + n + 8, std::uint8_t { 0 });
        int count = 0;
        for (int i = 0; i < n; i += 8)
        {
            // Byte j's 0 or 1 lands in bit 56 + j, and no two products overlap below it.
            const auto set = (unsigned) ((wordAt (i) * 0x0102040810204080ull) >> 56);
            Int indices;
            std::memcpy (&indices, setPositions.at[set], sizeof (indices));
            indices += base + i;
            std::memcpy (out + count, &indices, sizeof (indices));
            count += std::popcount (set);
        }
        return count;
    }

    // Flags i .. i + 7 as one word, flag i + j in bit 8 j.
    KAVO_KERNEL std::uint64_t wordAt (int i) const
    {
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy (&word, flag + i, sizeof (word));
        else
            for (int j = 0; j < 8; ++j)
                word |= (std::uint64_t) flag[i + j] << (8 * j);
        return word;
    }
};

} // namespace kavofr
