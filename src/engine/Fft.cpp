// The engine's FFT.
#include "Fft.h"
#include "WideVectors.h"

#include <cmath>

namespace kavofr
{

void Fft::build (int size)
{
    n = size;
    wideVectors = cpuHasWideVectors();
    int log2Size = 0;
    while ((1 << log2Size) < n)
        ++log2Size;

    twiddleRe.resize ((size_t) n / 2);
    twiddleIm.resize ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
    {
        const float theta = (float) k * (-6.2831855f) / (float) n;
        twiddleRe[(size_t) k] = std::cos (theta);
        twiddleIm[(size_t) k] = std::sin (theta);
    }

    const auto reverse = [log2Size] (int i) {
        int r = 0;
        for (int b = 0; b < log2Size; ++b)
            r |= ((i >> b) & 1) << (log2Size - 1 - b);
        return r;
    };
    firstReads.resize ((size_t) n / 4);
    for (int m = 0; m < n / 4; ++m)
        firstReads[(size_t) m] = reverse (4 * m);

    passes.clear();
    int q = 4;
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
        passes.push_back (std::move (pass));
    }
    lastStageAlone = 2 * q == n;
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
} // namespace

// The whole transform. With RealInput the imaginary input is an exact zero
// and not read: the first pass works on the constant 0.0f in its place, and
// the compiler leaves out only what that makes exact (0 + 0, 0 - 0; a product
// 0 * w of a finite twiddle is loop-invariant and computed once), so every bit
// of the result, the signs of zeros and every non-finite value included, is
// that of the complex transform of the same frame with a zero imaginary part.
template <bool RealInput>
KAVO_KERNEL void Fft::transform (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    // First pass: the inputs of each group of four are x[r], x[r + n/2],
    // x[r + n/4], x[r + 3n/4] with r the bit reversal of 4m; stage 1 has unit
    // twiddles, stage 2 the unit twiddle and w^(n/4).
    const int half = n / 2, quarter = n / 4;
    const float wr = twiddleRe[(size_t) quarter], wi = twiddleIm[(size_t) quarter];
    const auto imagAt = [inIm] (int i) KAVO_KERNEL_LAMBDA { return RealInput ? 0.0f : inIm[i]; };
    for (int m = 0; m < quarter; ++m)
    {
        const int r = firstReads[(size_t) m];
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

    for (const Pass& pass : passes)
    {
        const int q = pass.q;
        for (int s = 0; s < n; s += 4 * q)
            twoStages (outRe + s, outIm + s, outRe + s + q, outIm + s + q, outRe + s + 2 * q, outIm + s + 2 * q,
                       outRe + s + 3 * q, outIm + s + 3 * q, pass.w1Re.data(), pass.w1Im.data(), pass.w2Re.data(),
                       pass.w2Im.data(), pass.w3Re.data(), pass.w3Im.data(), q);
    }

    if (lastStageAlone)
        lastStage (outRe, outIm, outRe + half, outIm + half, twiddleRe.data(), twiddleIm.data(), half);
}

void Fft::forward (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA { transform<false> (inRe, inIm, outRe, outIm); });
}

void Fft::forwardReal (const float* inRe, float* outRe, float* outIm) const noexcept
{
    runVectorised (wideVectors, [&]() KAVO_KERNEL_LAMBDA { transform<true> (inRe, nullptr, outRe, outIm); });
}

} // namespace kavofr
