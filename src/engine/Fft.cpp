// The engine's FFT.
#include "Fft.h"
#include "WideVectors.h"

#include <cmath>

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
        const auto take = [this] (std::vector<float>& re, std::vector<float>& im, int count, int first, int step) {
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
// y = x * w written out on scalars, as the plain form computes it.
struct Product
{
    float re, im;
};

KAVO_KERNEL Product times (float xr, float xi, float wr, float wi) { return { xr * wr - xi * wi, xr * wi + xi * wr }; }

// Stages of length 2q and 4q on one block: a, b, c, d are its four quarters.
KAVO_KERNEL void twoStages (float* __restrict aRe, float* __restrict aIm, float* __restrict bRe, float* __restrict bIm,
                            float* __restrict cRe, float* __restrict cIm, float* __restrict dRe, float* __restrict dIm,
                            const float* __restrict w1Re, const float* __restrict w1Im, const float* __restrict w2Re,
                            const float* __restrict w2Im, const float* __restrict w3Re, const float* __restrict w3Im,
                            int q)
{
    for (int j = 0; j < q; ++j)
    {
        const auto t1 = times (bRe[j], bIm[j], w1Re[j], w1Im[j]);
        const float a1r = aRe[j] + t1.re, a1i = aIm[j] + t1.im;
        const float b1r = aRe[j] - t1.re, b1i = aIm[j] - t1.im;
        const auto t2 = times (dRe[j], dIm[j], w1Re[j], w1Im[j]);
        const float c1r = cRe[j] + t2.re, c1i = cIm[j] + t2.im;
        const float d1r = cRe[j] - t2.re, d1i = cIm[j] - t2.im;

        const auto u1 = times (c1r, c1i, w2Re[j], w2Im[j]);
        const auto u2 = times (d1r, d1i, w3Re[j], w3Im[j]);
        aRe[j] = a1r + u1.re;
        aIm[j] = a1i + u1.im;
        cRe[j] = a1r - u1.re;
        cIm[j] = a1i - u1.im;
        bRe[j] = b1r + u2.re;
        bIm[j] = b1i + u2.im;
        dRe[j] = b1r - u2.re;
        dIm[j] = b1i - u2.im;
    }
}

KAVO_KERNEL void lastStage (float* __restrict aRe, float* __restrict aIm, float* __restrict bRe, float* __restrict bIm,
                            const float* __restrict wRe, const float* __restrict wIm, int half)
{
    for (int j = 0; j < half; ++j)
    {
        const auto t = times (bRe[j], bIm[j], wRe[j], wIm[j]);
        const float ar = aRe[j], ai = aIm[j];
        aRe[j] = ar + t.re;
        aIm[j] = ai + t.im;
        bRe[j] = ar - t.re;
        bIm[j] = ai - t.im;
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
        const auto u = times (dr, di, wr, wi);
        float* re = outRe + 4 * m;
        float* im = outIm + 4 * m;
        re[0] = ar + cr;
        im[0] = ai + ci;
        re[2] = ar - cr;
        im[2] = ai - ci;
        re[1] = br + u.re;
        im[1] = bi + u.im;
        re[3] = br - u.re;
        im[3] = bi - u.im;
    }
}

// Rows r[i] of a W x W block become its columns: lane j of r[i] moves to lane i of r[j].
template <typename Float, typename Int>
KAVO_KERNEL void transposeBlock (Float* r)
{
    if constexpr (sizeof (Float) == 32)
    {
        const Float t0 = __builtin_shuffle (r[0], r[1], Int { 0, 8, 1, 9, 4, 12, 5, 13 });
        const Float t1 = __builtin_shuffle (r[0], r[1], Int { 2, 10, 3, 11, 6, 14, 7, 15 });
        const Float t2 = __builtin_shuffle (r[2], r[3], Int { 0, 8, 1, 9, 4, 12, 5, 13 });
        const Float t3 = __builtin_shuffle (r[2], r[3], Int { 2, 10, 3, 11, 6, 14, 7, 15 });
        const Float t4 = __builtin_shuffle (r[4], r[5], Int { 0, 8, 1, 9, 4, 12, 5, 13 });
        const Float t5 = __builtin_shuffle (r[4], r[5], Int { 2, 10, 3, 11, 6, 14, 7, 15 });
        const Float t6 = __builtin_shuffle (r[6], r[7], Int { 0, 8, 1, 9, 4, 12, 5, 13 });
        const Float t7 = __builtin_shuffle (r[6], r[7], Int { 2, 10, 3, 11, 6, 14, 7, 15 });
        const Float u0 = __builtin_shuffle (t0, t2, Int { 0, 1, 8, 9, 4, 5, 12, 13 });
        const Float u1 = __builtin_shuffle (t0, t2, Int { 2, 3, 10, 11, 6, 7, 14, 15 });
        const Float u2 = __builtin_shuffle (t1, t3, Int { 0, 1, 8, 9, 4, 5, 12, 13 });
        const Float u3 = __builtin_shuffle (t1, t3, Int { 2, 3, 10, 11, 6, 7, 14, 15 });
        const Float u4 = __builtin_shuffle (t4, t6, Int { 0, 1, 8, 9, 4, 5, 12, 13 });
        const Float u5 = __builtin_shuffle (t4, t6, Int { 2, 3, 10, 11, 6, 7, 14, 15 });
        const Float u6 = __builtin_shuffle (t5, t7, Int { 0, 1, 8, 9, 4, 5, 12, 13 });
        const Float u7 = __builtin_shuffle (t5, t7, Int { 2, 3, 10, 11, 6, 7, 14, 15 });
        r[0] = __builtin_shuffle (u0, u4, Int { 0, 1, 2, 3, 8, 9, 10, 11 });
        r[4] = __builtin_shuffle (u0, u4, Int { 4, 5, 6, 7, 12, 13, 14, 15 });
        r[1] = __builtin_shuffle (u1, u5, Int { 0, 1, 2, 3, 8, 9, 10, 11 });
        r[5] = __builtin_shuffle (u1, u5, Int { 4, 5, 6, 7, 12, 13, 14, 15 });
        r[2] = __builtin_shuffle (u2, u6, Int { 0, 1, 2, 3, 8, 9, 10, 11 });
        r[6] = __builtin_shuffle (u2, u6, Int { 4, 5, 6, 7, 12, 13, 14, 15 });
        r[3] = __builtin_shuffle (u3, u7, Int { 0, 1, 2, 3, 8, 9, 10, 11 });
        r[7] = __builtin_shuffle (u3, u7, Int { 4, 5, 6, 7, 12, 13, 14, 15 });
    }
    else
    {
        const Float t0 = __builtin_shuffle (r[0], r[1], Int { 0, 4, 1, 5 });
        const Float t1 = __builtin_shuffle (r[0], r[1], Int { 2, 6, 3, 7 });
        const Float t2 = __builtin_shuffle (r[2], r[3], Int { 0, 4, 1, 5 });
        const Float t3 = __builtin_shuffle (r[2], r[3], Int { 2, 6, 3, 7 });
        r[0] = __builtin_shuffle (t0, t2, Int { 0, 1, 4, 5 });
        r[1] = __builtin_shuffle (t0, t2, Int { 2, 3, 6, 7 });
        r[2] = __builtin_shuffle (t1, t3, Int { 0, 1, 4, 5 });
        r[3] = __builtin_shuffle (t1, t3, Int { 2, 3, 6, 7 });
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
    using Int = typename LaneVector<W>::Int;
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
            __builtin_memcpy (&re[p], row, sizeof (Float));
            if constexpr (RealInput)
                im[p] = Float {};
            else
                __builtin_memcpy (&im[p], inIm + (row - inRe), sizeof (Float));
        });

        unrolled<bits> ([&] (auto stage) KAVO_KERNEL_LAMBDA {
            constexpr int h = 1 << stage;
            unrolled<W / 2> ([&] (auto t) KAVO_KERNEL_LAMBDA {
                constexpr int j = t % h, top = (t / h) * 2 * h + j, bottom = top + h;
                Float vr = re[bottom], vi = im[bottom];
                if constexpr (h > 2 || (h == 2 && j > 0)) // the first two stages' unit twiddles left out
                {
                    const Float br = vr, bi = vi;
                    vr = br * wRe[h + j] - bi * wIm[h + j];
                    vi = br * wIm[h + j] + bi * wRe[h + j];
                }
                const Float tr = re[top], ti = im[top];
                re[top] = tr + vr;
                im[top] = ti + vi;
                re[bottom] = tr - vr;
                im[bottom] = ti - vi;
            });
        });

        transposeBlock<Float, Int> (re);
        transposeBlock<Float, Int> (im);
        unrolled<W> ([&] (auto c) KAVO_KERNEL_LAMBDA {
            const int at = reverseBits (c, bits) * rowStride + blockWrites[block];
            __builtin_memcpy (outRe + at, &re[c], sizeof (Float));
            __builtin_memcpy (outIm + at, &im[c], sizeof (Float));
        });
    }
}
} // namespace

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

    for (const Pass& pass : plan.passes)
    {
        const int q = pass.q;
        for (int s = 0; s < n; s += 4 * q)
            twoStages (outRe + s, outIm + s, outRe + s + q, outIm + s + q, outRe + s + 2 * q, outIm + s + 2 * q,
                       outRe + s + 3 * q, outIm + s + 3 * q, pass.w1Re.data(), pass.w1Im.data(), pass.w2Re.data(),
                       pass.w2Im.data(), pass.w3Re.data(), pass.w3Im.data(), q);
    }

    if (plan.lastStageAlone)
        lastStage (outRe, outIm, outRe + n / 2, outIm + n / 2, twiddleRe.data(), twiddleIm.data(), n / 2);
}

void Fft::forward (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
        transform<decltype (form), false> (inRe, inIm, outRe, outIm);
    });
}

void Fft::forwardReal (const float* inRe, float* outRe, float* outIm) const noexcept
{
    runVectorised (wideVectors, [&] (auto form) KAVO_KERNEL_LAMBDA {
        transform<decltype (form), true> (inRe, nullptr, outRe, outIm);
    });
}

} // namespace kavofr
