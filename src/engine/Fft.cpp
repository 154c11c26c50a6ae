// The engine's FFT.
#include "Fft.h"
#include "WideVectors.h"

#include <cmath>
#include <type_traits>

namespace kavofr
{

namespace
{
int log2Of (int n)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

constexpr int reverseBits (int i, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
}
} // namespace

void Fft::build (int size)
{
    n = size;
    wideVectors = cpuHasWideVectors();
#if KAVO_WIDE_VECTORS
    widestVectors = wideVectors && __builtin_cpu_supports ("avx512f");
#endif
    const int log2Size = log2Of (n);

    twiddleRe.resize ((size_t) n / 2);
    twiddleIm.resize ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
    {
        const float theta = (float) k * (-6.2831855f) / (float) n;
        twiddleRe[(size_t) k] = std::cos (theta);
        twiddleIm[(size_t) k] = std::sin (theta);
    }

    firstReads.resize ((size_t) n / 4);
    for (int m = 0; m < n / 4; ++m)
        firstReads[(size_t) m] = reverseBits (4 * m, log2Size);

    baselinePlan = makePlan (BaselineForm::floats);
    widePlan = makePlan (WideForm::floats);
}

Fft::Plan Fft::makePlan (int width) const
{
    Plan plan;
    int q = 4; // the scalar first pass does two stages
    if (n >= width * width)
    {
        const int middleBits = log2Of (n) - 2 * log2Of (width);
        plan.blockWrites.resize ((size_t) (n / (width * width)));
        for (int b = 0; b < (int) plan.blockWrites.size(); ++b)
            plan.blockWrites[(size_t) b] = reverseBits (b, middleBits) * width;
        q = width;
    }
    for (; 4 * q <= n; q *= 4)
    {
        Pass pass;
        pass.q = q;
        const auto take = [this] (FftArray& re, FftArray& im, int count, int first, int step) {
            re.resize ((size_t) count);
            im.resize ((size_t) count);
            for (int j = 0; j < count; ++j)
            {
                re[(size_t) j] = twiddleRe[(size_t) ((first + j) * step)];
                im[(size_t) j] = twiddleIm[(size_t) ((first + j) * step)];
            }
        };
        take (pass.w1Re, pass.w1Im, q, 0, n / (2 * q));
        take (pass.w2Re, pass.w2Im, q, 0, n / (4 * q));
        take (pass.w3Re, pass.w3Im, q, q, n / (4 * q));
        plan.passes.push_back (std::move (pass));
    }
    plan.lastStageAlone = 2 * q == n;
    return plan;
}

namespace
{
// (outRe, outIm) = x * w written out, as the plain form computes it, on
// scalars or lane by lane on vectors (a scalar w for all lanes). This file is
// built with -ffp-contract=off: the AVX-512 form's target brings FMA with it,
// which could otherwise contract a product and the sum it feeds into one rounding.
template <typename T, typename W>
KAVO_KERNEL void multiply (T& outRe, T& outIm, const T& xr, const T& xi, const W& wr, const W& wi)
{
    const T rr = xr * wr, ii = xi * wi, ri = xr * wi, ir = xi * wr;
    outRe = rr - ii;
    outIm = ri + ir;
}

// Lane vectors read and written where they stand (no alignment assumed).
template <typename Float>
KAVO_KERNEL void loadLanes (Float& out, const float* from)
{
    __builtin_memcpy (&out, from, sizeof (Float));
}

template <typename Float>
KAVO_KERNEL void storeLanes (float* to, const Float& value)
{
    __builtin_memcpy (to, &value, sizeof (Float));
}

// The butterflies of two stages (lengths 2q and 4q) on one vector of each
// quarter a, b, c, d of a block of 4q, the vector at j in its quarter.
template <typename Float>
KAVO_KERNEL void twoStagesAt (float* __restrict re, float* __restrict im, const float* __restrict w1Re,
                              const float* __restrict w1Im, const float* __restrict w2Re, const float* __restrict w2Im,
                              const float* __restrict w3Re, const float* __restrict w3Im, int s, int j, int q)
{
    const int a = s + j, b = a + q, c = b + q, d = c + q;
    Float ar, ai, br, bi, cr, ci, dr, di, w1r, w1i, w2r, w2i, w3r, w3i;
    loadLanes (ar, re + a);
    loadLanes (ai, im + a);
    loadLanes (br, re + b);
    loadLanes (bi, im + b);
    loadLanes (cr, re + c);
    loadLanes (ci, im + c);
    loadLanes (dr, re + d);
    loadLanes (di, im + d);
    loadLanes (w1r, w1Re + j);
    loadLanes (w1i, w1Im + j);
    loadLanes (w2r, w2Re + j);
    loadLanes (w2i, w2Im + j);
    loadLanes (w3r, w3Re + j);
    loadLanes (w3i, w3Im + j);

    Float t1r, t1i, t2r, t2i;
    multiply (t1r, t1i, br, bi, w1r, w1i);
    const Float a1r = ar + t1r, a1i = ai + t1i;
    const Float b1r = ar - t1r, b1i = ai - t1i;
    multiply (t2r, t2i, dr, di, w1r, w1i);
    const Float c1r = cr + t2r, c1i = ci + t2i;
    const Float d1r = cr - t2r, d1i = ci - t2i;

    Float u1r, u1i, u2r, u2i;
    multiply (u1r, u1i, c1r, c1i, w2r, w2i);
    multiply (u2r, u2i, d1r, d1i, w3r, w3i);
    storeLanes (re + a, a1r + u1r);
    storeLanes (im + a, a1i + u1i);
    storeLanes (re + c, a1r - u1r);
    storeLanes (im + c, a1i - u1i);
    storeLanes (re + b, b1r + u2r);
    storeLanes (im + b, b1i + u2i);
    storeLanes (re + d, b1r - u2r);
    storeLanes (im + d, b1i - u2i);
}

// Stages of length 2q and 4q over every block of 4q, a vector of lanes of
// each quarter at a time (q a multiple of the lanes). Place by place (for
// transforms whose parts stay in the level-1 cache, or quarters of one
// vector), the vectors at one place j of every block in turn, which share
// their twiddles, loaded once; else block by block.
template <typename Float, bool PlaceByPlace>
KAVO_KERNEL void twoStages (float* __restrict re, float* __restrict im, const float* __restrict w1Re,
                            const float* __restrict w1Im, const float* __restrict w2Re, const float* __restrict w2Im,
                            const float* __restrict w3Re, const float* __restrict w3Im, int q, int n)
{
    constexpr int lanes = (int) (sizeof (Float) / sizeof (float));
    if (PlaceByPlace && 4 * q == n)
        for (int j = 0; j < q; j += lanes)
            twoStagesAt<Float> (re, im, w1Re, w1Im, w2Re, w2Im, w3Re, w3Im, 0, j, q);
    else if (PlaceByPlace || q == lanes)
        for (int j = 0; j < q; j += lanes)
            for (int s = 0; s < n; s += 4 * q)
                twoStagesAt<Float> (re, im, w1Re, w1Im, w2Re, w2Im, w3Re, w3Im, s, j, q);
    else
        for (int s = 0; s < n; s += 4 * q)
            for (int j = 0; j < q; j += lanes)
                twoStagesAt<Float> (re, im, w1Re, w1Im, w2Re, w2Im, w3Re, w3Im, s, j, q);
}

// The last stage alone, over the halves (half a multiple of the lanes).
template <typename Float>
KAVO_KERNEL void lastStage (float* __restrict re, float* __restrict im, const float* __restrict wRe,
                            const float* __restrict wIm, int half)
{
    constexpr int lanes = (int) (sizeof (Float) / sizeof (float));
    for (int j = 0; j < half; j += lanes)
    {
        Float ar, ai, br, bi, wr, wi, tr, ti;
        loadLanes (ar, re + j);
        loadLanes (ai, im + j);
        loadLanes (br, re + half + j);
        loadLanes (bi, im + half + j);
        loadLanes (wr, wRe + j);
        loadLanes (wi, wIm + j);
        multiply (tr, ti, br, bi, wr, wi);
        storeLanes (re + j, ar + tr);
        storeLanes (im + j, ai + ti);
        storeLanes (re + half + j, ar - tr);
        storeLanes (im + half + j, ai - ti);
    }
}

// The scalar first pass, for sizes below a block: the inputs of each group of
// four are x[r], x[r + n/2], x[r + n/4], x[r + 3n/4] with r the bit reversal of
// 4m; stage 1 has unit twiddles, stage 2 the unit twiddle and w^(n/4).
template <bool RealInput>
KAVO_KERNEL void firstStagesInFours (const float* inRe, const float* inIm, float* outRe, float* outIm,
                                     const int* firstReads, float wr, float wi, int n)
{
    const int half = n / 2, quarter = n / 4;
    const auto imagAt = [inIm] (int i) KAVO_KERNEL_LAMBDA { return RealInput ? 0.0f : inIm[i]; };
    for (int m = 0; m < quarter; ++m)
    {
        const int r = firstReads[m];
        const float x0r = inRe[r], x0i = imagAt (r);
        const float x1r = inRe[r + half], x1i = imagAt (r + half);
        const float x2r = inRe[r + quarter], x2i = imagAt (r + quarter);
        const float x3r = inRe[r + half + quarter], x3i = imagAt (r + half + quarter);

        const float ar = x0r + x1r, ai = x0i + x1i, br = x0r - x1r, bi = x0i - x1i;
        const float cr = x2r + x3r, ci = x2i + x3i, dr = x2r - x3r, di = x2i - x3i;
        float ur, ui;
        multiply (ur, ui, dr, di, wr, wi);
        float* re = outRe + 4 * m;
        float* im = outIm + 4 * m;
        re[0] = ar + cr;
        im[0] = ai + ci;
        re[2] = ar - cr;
        im[2] = ai - ci;
        re[1] = br + ur;
        im[1] = bi + ui;
        re[3] = br - ur;
        im[3] = bi - ui;
    }
}

// Rows r[i] of a W x W block become its columns: lane j of r[i] moves to lane i of r[j].
template <typename Float>
KAVO_KERNEL void transposeBlock (Float* r)
{
    if constexpr (sizeof (Float) == 32)
    {
        const Float t0 = __builtin_shufflevector (r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
        const Float t1 = __builtin_shufflevector (r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
        const Float t2 = __builtin_shufflevector (r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
        const Float t3 = __builtin_shufflevector (r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
        const Float t4 = __builtin_shufflevector (r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
        const Float t5 = __builtin_shufflevector (r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
        const Float t6 = __builtin_shufflevector (r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
        const Float t7 = __builtin_shufflevector (r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
        const Float u0 = __builtin_shufflevector (t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
        const Float u1 = __builtin_shufflevector (t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
        const Float u2 = __builtin_shufflevector (t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        const Float u3 = __builtin_shufflevector (t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
        const Float u4 = __builtin_shufflevector (t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
        const Float u5 = __builtin_shufflevector (t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
        const Float u6 = __builtin_shufflevector (t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
        const Float u7 = __builtin_shufflevector (t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
        r[0] = __builtin_shufflevector (u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
        r[4] = __builtin_shufflevector (u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
        r[1] = __builtin_shufflevector (u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
        r[5] = __builtin_shufflevector (u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
        r[2] = __builtin_shufflevector (u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
        r[6] = __builtin_shufflevector (u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
        r[3] = __builtin_shufflevector (u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
        r[7] = __builtin_shufflevector (u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
    }
    else
    {
        const Float t0 = __builtin_shufflevector (r[0], r[1], 0, 4, 1, 5);
        const Float t1 = __builtin_shufflevector (r[0], r[1], 2, 6, 3, 7);
        const Float t2 = __builtin_shufflevector (r[2], r[3], 0, 4, 1, 5);
        const Float t3 = __builtin_shufflevector (r[2], r[3], 2, 6, 3, 7);
        r[0] = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
        r[1] = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
        r[2] = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
        r[3] = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
    }
}

// The first pass in blocks of W x W. With L = log2 n, an input index is
// (a, b, c): its top log2 W bits a, middle bits b and low log2 W bits c; its bit
// reversal is (rev c, rev b, rev a). For one b the W rows a are W contiguous
// inputs each (lanes c), and the first log2 W stages pair outputs that differ
// only in rev a: they are butterflies between whole rows, with one twiddle per
// row. Row p below holds the inputs of a = rev p, so that the stages are the
// radix-2 stages on the positions p. Transposed, lane p of row c goes to
// rev c * n/W + rev b * W + p.
template <int W, bool RealInput>
KAVO_KERNEL void firstStagesInBlocks (const float* __restrict inRe, const float* __restrict inIm,
                                      float* __restrict outRe, float* __restrict outIm, const int* blockWrites,
                                      int blocks, const float* twiddleRe, const float* twiddleIm, int n)
{
    using Float = typename LaneVector<W>::Float;
    constexpr int bits = W == 8 ? 3 : 2;
    const int rowStride = n / W;

    // The twiddle of butterfly j of the stage of length 2h, at h + j (h = 1 has none).
    float wRe[W], wIm[W];
    for (int h = 2; h < W; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            wRe[h + j] = twiddleRe[j * (n / (2 * h))];
            wIm[h + j] = twiddleIm[j * (n / (2 * h))];
        }

    for (int block = 0; block < blocks; ++block)
    {
        Float re[W], im[W];
        unrolled<W> ([&] (auto p) KAVO_KERNEL_LAMBDA {
            const float* row = inRe + reverseBits (p, bits) * rowStride + block * W;
            loadLanes (re[p], row);
            if constexpr (RealInput)
                im[p] = Float {};
            else
                loadLanes (im[p], inIm + (row - inRe));
        });

        unrolled<bits> ([&] (auto stage) KAVO_KERNEL_LAMBDA {
            constexpr int h = 1 << stage;
            unrolled<W / 2> ([&] (auto t) KAVO_KERNEL_LAMBDA {
                constexpr int j = t % h, top = (t / h) * 2 * h + j, bottom = top + h;
                Float vr = re[bottom], vi = im[bottom];
                if constexpr (h > 2 || (h == 2 && j > 0)) // the first two stages' unit twiddles left out
                {
                    const Float br = vr, bi = vi;
                    multiply (vr, vi, br, bi, wRe[h + j], wIm[h + j]);
                }
                const Float tr = re[top], ti = im[top];
                re[top] = tr + vr;
                im[top] = ti + vi;
                re[bottom] = tr - vr;
                im[bottom] = ti - vi;
            });
        });

        transposeBlock (re);
        transposeBlock (im);
        unrolled<W> ([&] (auto c) KAVO_KERNEL_LAMBDA {
            const int at = reverseBits (c, bits) * rowStride + blockWrites[block];
            storeLanes (outRe + at, re[c]);
            storeLanes (outIm + at, im[c]);
        });
    }
}
} // namespace

// The AVX-512 form: the AVX2 form's first pass and plan, with the passes over
// quarters of 16 or more in vectors of 16 (measured faster; the block pass
// stays at 8 x 8, whose transposes would not gain from wider vectors).
struct WidestForm
{
    static constexpr int floats = WideForm::floats;
};

template <int Lanes>
struct PassVector
{
    using Float = typename LaneVector<Lanes>::Float;
};

template <>
struct PassVector<16>
{
    using Float = float __attribute__ ((vector_size (64)));
};

template <typename Form>
constexpr int passFloats = std::is_same_v<Form, WidestForm> ? 16 : Form::floats;

// The whole transform. With RealInput the imaginary input is an exact zero
// and not read: the first pass works on the constant zero in its place, and
// the compiler leaves out only what that makes exact (0 + 0, 0 - 0; a product
// 0 * w of a finite twiddle is loop-invariant and computed once), so every bit
// of the result, the signs of zeros and every non-finite value included, is
// that of the complex transform of the same frame with a zero imaginary part.
template <typename Form, bool RealInput>
KAVO_KERNEL void Fft::transform (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    constexpr int width = Form::floats;
    const Plan& plan = width == WideForm::floats ? widePlan : baselinePlan;
    if (plan.blockWrites.empty())
        firstStagesInFours<RealInput> (inRe, inIm, outRe, outIm, firstReads.data(), twiddleRe[(size_t) n / 4],
                                       twiddleIm[(size_t) n / 4], n);
    else
        firstStagesInBlocks<width, RealInput> (inRe, inIm, outRe, outIm, plan.blockWrites.data(),
                                               (int) plan.blockWrites.size(), twiddleRe.data(), twiddleIm.data(), n);

    // Each pass in the widest vectors its quarters fill.
    constexpr int widest = passFloats<Form>;
    const auto lanesFor = [&] (int quarter, auto run) KAVO_KERNEL_LAMBDA {
        if (quarter >= widest)
            run ((typename PassVector<widest>::Float*) nullptr);
        else if (quarter >= width)
            run ((typename PassVector<width>::Float*) nullptr);
        else
            run ((PassVector<4>::Float*) nullptr);
    };
    // Place by place where both parts fit in 16 KiB.
    const auto passes = [&] (auto placeByPlace) KAVO_KERNEL_LAMBDA {
        for (const Pass& p : plan.passes)
            lanesFor (p.q, [&] (auto* vector) KAVO_KERNEL_LAMBDA {
                twoStages<std::remove_pointer_t<decltype (vector)>, decltype (placeByPlace)::value> (
                    outRe, outIm, p.w1Re.data(), p.w1Im.data(), p.w2Re.data(), p.w2Im.data(), p.w3Re.data(),
                    p.w3Im.data(), p.q, n);
            });
    };
    if (n <= 2048)
        passes (std::true_type {});
    else
        passes (std::false_type {});

    if (plan.lastStageAlone)
        lanesFor (n / 2, [&] (auto* vector) KAVO_KERNEL_LAMBDA {
            lastStage<std::remove_pointer_t<decltype (vector)>> (outRe, outIm, twiddleRe.data(), twiddleIm.data(),
                                                                 n / 2);
        });
}

#if KAVO_WIDE_VECTORS
// AVX-512F (which brings FMA: this file is built uncontracted).
#if defined(__clang__)
#define KAVO_WIDEST_TARGET __attribute__ ((target ("avx512f")))
#else
#define KAVO_WIDEST_TARGET __attribute__ ((target ("avx512f,prefer-vector-width=512")))
#endif
template <typename Kernel>
KAVO_WIDEST_TARGET KAVO_FORM_FUNCTION void runWidestForm (Kernel& kernel)
{
    kernel (WidestForm {});
}
#endif

template <typename Kernel>
void Fft::run (Kernel&& kernel) const noexcept
{
#if KAVO_WIDE_VECTORS
    if (wideVectors && widestVectors)
    {
        runWidestForm (kernel);
        return;
    }
#endif
    runVectorised (wideVectors, kernel);
}

void Fft::forward (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    run ([&] (auto form) KAVO_KERNEL_LAMBDA { transform<decltype (form), false> (inRe, inIm, outRe, outIm); });
}

void Fft::forwardReal (const float* inRe, float* outRe, float* outIm) const noexcept
{
    run ([&] (auto form) KAVO_KERNEL_LAMBDA { transform<decltype (form), true> (inRe, nullptr, outRe, outIm); });
}

} // namespace kavofr
