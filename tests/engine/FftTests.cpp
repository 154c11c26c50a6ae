#include "Fft.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace
{

struct FftCase
{
    int size;
    bool inverse;
};

// Direct O(N^2) DFT in double; the inverse includes the 1/N scaling.
std::vector<std::complex<double>> directDft (const std::vector<std::complex<float>>& x, bool inverse)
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

class FftAgainstDirectDft : public ::testing::TestWithParam<FftCase> {};

TEST_P (FftAgainstDirectDft, MatchesWithinFloatPrecision)
{
    const auto [n, inverse] = GetParam();
    kavofr::Fft plan;
    plan.build (n);

    const auto re = testsignals::whiteNoise (n, 1.0f, 7);
    const auto im = testsignals::whiteNoise (n, 1.0f, 8);
    std::vector<std::complex<float>> data ((size_t) n);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = { re[i], im[i] };

    const auto expected = directDft (data, inverse);
    if (inverse)
        plan.inverse (data.data());
    else
        plan.forward (data.data());

    double errorSq = 0.0, referenceSq = 0.0;
    for (size_t i = 0; i < data.size(); ++i)
    {
        errorSq += std::norm (std::complex<double> (data[i]) - expected[i]);
        referenceSq += std::norm (expected[i]);
    }
    EXPECT_LT (std::sqrt (errorSq / referenceSq), 1e-6) << "relative RMS error";
}

INSTANTIATE_TEST_SUITE_P (Sizes, FftAgainstDirectDft,
                          ::testing::Values (FftCase { 2048, false }, FftCase { 2048, true },
                                             FftCase { 4096, false }, FftCase { 4096, true },
                                             FftCase { 8192, false }, FftCase { 8192, true }),
                          [] (const auto& info) {
                              return std::to_string (info.param.size) + (info.param.inverse ? "Inverse" : "Forward");
                          });

// The radix-2 algorithm in its plain form with std::complex arithmetic; the
// engine's transform reorders loops and skips the infinity recovery where it
// cannot matter, which must not change a single bit.
void textbookTransform (const kavofr::Fft& plan, std::vector<std::complex<float>>& x, bool inverse)
{
    const int n = plan.size;
    for (int i = 0; i < n; ++i)
        if (const int j = plan.bitReverse[(size_t) i]; i < j)
            std::swap (x[(size_t) i], x[(size_t) j]);
    for (int len = 2; len <= n; len *= 2)
        for (int s = 0; s < n; s += len)
            for (int j = 0; j < len / 2; ++j)
            {
                const auto w = plan.twiddles[(size_t) (j * (n / len))];
                auto& top = x[(size_t) (s + j)];
                auto& bottom = x[(size_t) (s + j + len / 2)];
                const auto v = inverse ? std::conj (w) * bottom : bottom * w;
                bottom = top - v;
                top = top + v;
            }
    if (inverse)
        for (auto& v : x)
            v *= 1.0f / (float) n;
}

bool sameBits (float a, float b) { return (std::isnan (a) && std::isnan (b)) || a == b; }

struct SpecialCase
{
    const char* name;
    float special;
    bool inverse;
};

class FftSpecialValues : public ::testing::TestWithParam<SpecialCase> {};

TEST_P (FftSpecialValues, AgreesBitForBitWithTheTextbookAlgorithm)
{
    const auto& c = GetParam();
    kavofr::Fft plan;
    plan.build (2048);
    const auto noise = testsignals::whiteNoise (2048, 1.0f, 5);
    std::vector<std::complex<float>> data (2048);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = { noise[i], 0.0f };
    data[700] = { c.special, 0.0f };

    auto expected = data;
    textbookTransform (plan, expected, c.inverse);
    if (c.inverse)
        plan.inverse (data.data());
    else
        plan.forward (data.data());

    for (size_t i = 0; i < data.size(); ++i)
    {
        ASSERT_TRUE (sameBits (data[i].real(), expected[i].real())) << "bin " << i << ": " << data[i].real();
        ASSERT_TRUE (sameBits (data[i].imag(), expected[i].imag())) << "bin " << i << ": " << data[i].imag();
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
