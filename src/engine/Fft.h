#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace kavofr
{

// Storage on cache-line boundaries, for arrays the transform reads and writes:
// its vectors of eight floats then never straddle two lines.
template <typename T>
struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment { 64 };

    CacheLineAllocator() = default;
    template <typename U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t count) { return static_cast<T*> (::operator new (count * sizeof (T), alignment)); }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, alignment); }

    template <typename U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept
    {
        return true;
    }
};

// A frame or a spectrum for the transform, on a cache-line boundary.
using FftArray = std::vector<float, CacheLineAllocator<float>>;

// The engine's FFT for one power-of-two size (at least 4): radix-2
// decimation in time in what it computes, laid out for speed. Real and
// imaginary parts live in separate arrays. The first pass fuses the bit
// reversal with the first stages: it reads a block of W rows of W contiguous
// inputs (W the vector width of the form that runs, 4 or 8), does log2 W
// radix-2 stages on whole rows in registers, transposes the block and writes
// its rows to their bit-reversed places. Every later pass does two more stages
// over contiguous quarters (a lone radix-2 stage ends an odd number of them),
// so that the inner loops vectorise. Sizes below W * W take a scalar first
// pass of two stages. Where the CPU has AVX-512, the wide form runs its
// passes over quarters of 16 or more in vectors of 16 (measured faster than
// AVX2 there; the rest stays as in the AVX2 form).
//
// Each value is computed with the same operations, twiddles and order as the
// plain radix-2 form, except that the multiplications by the unit twiddle of
// the first two stages are left out, so finite results agree with it to float
// rounding, and the forms and layouts agree with each other to the bit. A
// non-finite input value makes every bin non-finite, as in the plain form:
// every output depends on every input through additions, subtractions and
// multiplications by unit-magnitude twiddles, none of which can turn an
// infinity or a NaN back into a finite number.
class Fft
{
public:
    void build (int n);
    int size() const noexcept { return n; }

    // Out of place: the input arrays are read only and must not overlap the output.
    void forward (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept;

    // The forward transform of a real frame (a zero imaginary part, not read):
    // the same bits as forward() with an all-zero inIm, non-finite inputs
    // included, for less work in the first pass.
    void forwardReal (const float* inRe, float* outRe, float* outIm) const noexcept;

    // The inverse transform without the 1/N scaling (which callers fold into a
    // later multiplication): the forward transform with the parts exchanged.
    void inverseUnscaled (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
    {
        forward (inIm, inRe, outIm, outRe);
    }

    // The passes compiled for AVX2 (the same bits); build() sets it from the
    // CPU, and a test may clear it to run the baseline form.
    bool wideVectors = false;
    // With wideVectors, the form whose wider passes use AVX-512 (the same
    // bits); build() sets it from the CPU, a test may clear it.
    bool widestVectors = false;

private:
    template <typename Kernel>
    void run (Kernel&& kernel) const noexcept;
    template <typename Form, bool RealInput>
    void transform (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept;

    // Twiddles of one two-stage pass over blocks of 4q: w1 for its first stage,
    // w2 and w3 for the lower and upper halves of its second.
    struct Pass
    {
        int q = 0;
        FftArray w1Re, w1Im, w2Re, w2Im, w3Re, w3Im;
    };

    // The passes of one form, for its vector width.
    struct Plan
    {
        std::vector<int>
            blockWrites; // bit reversal of each block's middle bits, times the width; empty: scalar first pass
        std::vector<Pass> passes;
        bool lastStageAlone = false;
    };
    Plan makePlan (int width) const;

    int n = 0;
    FftArray twiddleRe, twiddleIm; // e^(-2 pi i k / n), k < n / 2, as the plain form computes them
    std::vector<int> firstReads;   // bit reversal of 4m, for each group of four of the scalar first pass
    Plan baselinePlan, widePlan;
};

} // namespace kavofr
