#include "Fft.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace
{

using Frame = std::vector<std::complex<float>>;

Frame noiseFrame (int n, std::uint32_t seed, bool complexInput = true)
{
    const auto re = testsignals::whiteNoise (n, 1.0f, seed);
    const auto im = testsignals::whiteNoise (n, 1.0f, seed + 1);
    Frame x ((size_t) n);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = { re[i], complexInput ? im[i] : 0.0f };
    return x;
}

// The engine's transform on a frame; the inverse includes the 1/N scaling.
Frame engineTransform (const Frame& x, bool inverse)
{
    const int n = (int) x.size();
    kavofr::Fft fft;
    fft.build (n);
    std::vector<float> inRe ((size_t) n), inIm ((size_t) n), outRe ((size_t) n), outIm ((size_t) n);
    for (size_t i = 0; i < x.size(); ++i)
    {
        inRe[i] = x[i].real();
        inIm[i] = x[i].imag();
    }
    if (inverse)
        fft.inverseUnscaled (inRe.data(), inIm.data(), outRe.data(), outIm.data());
    else
        fft.forward (inRe.data(), inIm.data(), outRe.data(), outIm.data());
    Frame y ((size_t) n);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = { outRe[i], outIm[i] };
    if (inverse)
        for (auto& v : y)
            v *= 1.0f / (float) n;
    return y;
}

// Direct O(N^2) DFT in double; the inverse includes the 1/N scaling.
std::vector<std::complex<double>> directDft (const Frame& x, bool inverse)
{
    const size_t n = x.size();
    const double sign = inverse ? 1.0 : -1.0;
    std::vector<std::complex<double>> roots (n);
    for (size_t m = 0; m < n; ++m)
        roots[m] = std::polar (1.0, sign * 2.0 * M_PI * (double) m / (double) n);

    std::vector<std::complex<double>> out (n);
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (size_t t = 0; t < n; ++t)
            sum += std::complex<double> (x[t]) * roots[(k * t) % n];
        out[k] = inverse ? sum / (double) n : sum;
    }
    return out;
}

// The radix-2 algorithm in its plain form: bit reversal, then log2 N stages of
// butterflies in std::complex arithmetic, with the twiddles computed as the
// engine computes them. The inverse conjugates the twiddles and scales by 1/N.
Frame textbookTransform (Frame x, bool inverse)
{
    const int n = (int) x.size();
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    for (int i = 0; i < n; ++i)
    {
        int j = 0;
        for (int b = 0; b < bits; ++b)
            j |= ((i >> b) & 1) << (bits - 1 - b);
        if (i < j)
            std::swap (x[(size_t) i], x[(size_t) j]);
    }
    for (int len = 2; len <= n; len *= 2)
        for (int s = 0; s < n; s += len)
            for (int j = 0; j < len / 2; ++j)
            {
                const float theta = (float) (j * (n / len)) * (-6.2831855f) / (float) n;
                const std::complex<float> w { std::cos (theta), std::sin (theta) };
                auto& top = x[(size_t) (s + j)];
                auto& bottom = x[(size_t) (s + j + len / 2)];
                const auto v = inverse ? std::conj (w) * bottom : bottom * w;
                bottom = top - v;
                top = top + v;
            }
    if (inverse)
        for (auto& v : x)
            v *= 1.0f / (float) n;
    return x;
}

// Largest deviation from the reference over the frame, relative to the reference's peak.
template <typename Reference>
double errorOfPeak (const Frame& y, const Reference& reference)
{
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        const auto r = std::complex<double> (reference[i]);
        worst = std::max (worst, std::abs (std::complex<double> (y[i]) - r));
        peak = std::max (peak, std::abs (r));
    }
    return worst / peak;
}

struct FftCase
{
    int size;
    bool inverse;
};

std::string fftCaseName (const ::testing::TestParamInfo<FftCase>& info)
{
    return std::to_string (info.param.size) + (info.param.inverse ? "Inverse" : "Forward");
}

class FftAgainstDirectDft : public ::testing::TestWithParam<FftCase>
{
};

TEST_P (FftAgainstDirectDft, MatchesWithinFloatPrecision)
{
    const auto [n, inverse] = GetParam();
    const auto x = noiseFrame (n, 7);
    EXPECT_LT (errorOfPeak (engineTransform (x, inverse), directDft (x, inverse)), 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Sizes, FftAgainstDirectDft,
                          ::testing::Values (FftCase { 2048, false }, FftCase { 2048, true }, FftCase { 4096, false },
                                             FftCase { 4096, true }, FftCase { 8192, false }, FftCase { 8192, true }),
                          fftCaseName);

// Every size the pass structure distinguishes: one first pass only (4), a lone
// last stage (8, 32, 2048, 8192) or none (16, 64, 4096).
class FftAgainstTextbook : public ::testing::TestWithParam<FftCase>
{
};

TEST_P (FftAgainstTextbook, AgreesWithTheRadix2FormToFloatRounding)
{
    const auto [n, inverse] = GetParam();
    const auto x = noiseFrame (n, 11);
    EXPECT_LE (errorOfPeak (engineTransform (x, inverse), textbookTransform (x, inverse)), 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Sizes, FftAgainstTextbook,
                          ::testing::Values (FftCase { 4, false }, FftCase { 8, false }, FftCase { 16, true },
                                             FftCase { 32, false }, FftCase { 64, true }, FftCase { 2048, false },
                                             FftCase { 2048, true }, FftCase { 4096, false }, FftCase { 8192, false },
                                             FftCase { 8192, true }),
                          fftCaseName);

bool binFinite (std::complex<float> v) { return std::isfinite (v.real()) && std::isfinite (v.imag()); }

struct SpecialCase
{
    const char* name;
    float special;
    bool inverse;
};

class FftSpecialValues : public ::testing::TestWithParam<SpecialCase>
{
};

TEST_P (FftSpecialValues, GiveTheSameFiniteOrNotOutcomePerBinAsTheTextbookForm)
{
    const auto& c = GetParam();
    auto x = noiseFrame (2048, 5, false);
    x[700] = { c.special, 0.0f };

    const auto y = engineTransform (x, c.inverse);
    const auto expected = textbookTransform (x, c.inverse);
    Frame finiteY, finiteExpected;
    for (size_t i = 0; i < y.size(); ++i)
    {
        ASSERT_EQ (binFinite (y[i]), binFinite (expected[i])) << "bin " << i << ": " << y[i] << " vs " << expected[i];
        if (binFinite (y[i]))
        {
            finiteY.push_back (y[i]);
            finiteExpected.push_back (expected[i]);
        }
    }
    if (! finiteY.empty())
    {
        EXPECT_LE (errorOfPeak (finiteY, finiteExpected), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Inputs, FftSpecialValues,
    ::testing::Values (SpecialCase { "Finite", 0.5f, false }, SpecialCase { "FiniteInverse", 0.5f, true },
                       SpecialCase { "NearOverflow", 3e38f, false },
                       SpecialCase { "Infinite", std::numeric_limits<float>::infinity(), false },
                       SpecialCase { "InfiniteInverse", -std::numeric_limits<float>::infinity(), true },
                       SpecialCase { "NaN", std::numeric_limits<float>::quiet_NaN(), false }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
