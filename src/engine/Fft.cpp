// The engine's radix-2 FFT.
#include "Fft.h"

#include <cmath>
#include <utility>

namespace kavofr
{

void Fft::build (int n)
{
    size = n;
    log2Size = 0;
    while ((1 << log2Size) < n)
        ++log2Size;

    twiddles.resize ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
    {
        const float theta = (float) k * (-6.2831855f) / (float) n;
        twiddles[(size_t) k] = { std::cos (theta), std::sin (theta) };
    }

    bitReverse.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < log2Size; ++b)
            reversed |= ((i >> b) & 1) << (log2Size - 1 - b);
        bitReverse[(size_t) i] = reversed;
    }
}

namespace
{
    // One radix-2 butterfly on interleaved (re, im) floats. The product
    // v = bottom * w is the standard complex multiplication written on scalars
    // (it stays in registers). When 'checked', the library's recovery of
    // infinities runs where both parts came out NaN, as in its own operator.
    template <bool checked>
    inline void butterfly (float* top, float* bottom, float wr, float wi)
    {
        float vr = bottom[0] * wr - bottom[1] * wi;
        float vi = bottom[0] * wi + bottom[1] * wr;
        if constexpr (checked)
        {
            if (std::isnan (vr) && std::isnan (vi)) [[unlikely]]
            {
                const auto v = std::complex<float> (bottom[0], bottom[1]) * std::complex<float> (wr, wi);
                vr = v.real();
                vi = v.imag();
            }
        }
        bottom[0] = top[0] - vr;
        bottom[1] = top[1] - vi;
        top[0] = top[0] + vr;
        top[1] = top[1] + vi;
    }

    // Below this magnitude no value of a transform up to 2^16 points can
    // overflow, so no product can come out NaN and the recovery is never needed.
    constexpr float uncheckedLimit = 1e30f;

    bool allModerate (const float* x, int count)
    {
        bool moderate = true;
        for (int i = 0; i < count; ++i)
            moderate &= std::abs (x[i]) < uncheckedLimit; // false for NaN too
        return moderate;
    }

    // In-place iterative radix-2 transform; the inverse uses conjugated
    // twiddles and leaves the 1/N scaling to the caller. Butterflies within a
    // stage are independent, so each stage runs its longer loop innermost.
    template <bool conjugate, bool checked>
    void runStages (const Fft& plan, float* x)
    {
        const int n = plan.size;
        const float* twiddles = reinterpret_cast<const float*> (plan.twiddles.data());
        const auto twiddle = [twiddles] (int index, float& wr, float& wi) {
            wr = twiddles[2 * index];
            wi = conjugate ? -twiddles[2 * index + 1] : twiddles[2 * index + 1];
        };

        for (int len = 2; len <= n; len <<= 1)
        {
            const int half = len / 2;
            const int stride = n / len;
            float wr, wi;
            if (half < stride)
            {
                for (int j = 0; j < half; ++j)
                {
                    twiddle (j * stride, wr, wi);
                    for (int s = j; s < n; s += len)
                        butterfly<checked> (x + 2 * s, x + 2 * (s + half), wr, wi);
                }
            }
            else
            {
                for (int s = 0; s < n; s += len)
                    for (int j = 0; j < half; ++j)
                    {
                        twiddle (j * stride, wr, wi);
                        butterfly<checked> (x + 2 * (s + j), x + 2 * (s + j + half), wr, wi);
                    }
            }
        }
    }

    template <bool conjugate>
    void transform (const Fft& plan, std::complex<float>* data)
    {
        const int n = plan.size;
        for (int i = 0; i < n; ++i)
        {
            const int j = plan.bitReverse[(size_t) i];
            if (i < j)
                std::swap (data[i], data[j]);
        }

        float* x = reinterpret_cast<float*> (data);
        if (allModerate (x, 2 * n))
            runStages<conjugate, false> (plan, x);
        else
            runStages<conjugate, true> (plan, x);
    }

} // namespace

void Fft::forward (std::complex<float>* data) const
{
    transform<false> (*this, data);
}

void Fft::inverse (std::complex<float>* data) const
{
    transform<true> (*this, data);
    const float scale = 1.0f / (float) size;
    for (int i = 0; i < size; ++i)
        data[i] *= scale;
}

} // namespace kavofr
