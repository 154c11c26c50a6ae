#include "Fft.h"
#include "Signals.h"
#include "WideVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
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

// The forms of the transform (the baseline and the wide passes, the complex and
// the real-input forward) must agree to the bit: signs of zeros, infinities and
// NaNs included, since the analysis decides on every bit of the spectrum.
struct Transformed
{
    std::vector<std::uint32_t> re, im;
};

// Empty where a and b agree to the bit, else the number of differing bins and the first of them.
std::string bitDifference (const Transformed& a, const Transformed& b)
{
    int count = 0;
    std::string first;
    for (size_t i = 0; i < a.re.size(); ++i)
        if (a.re[i] != b.re[i] || a.im[i] != b.im[i])
        {
            if (count++ == 0)
                first = "bin " + std::to_string (i) + ": " + std::to_string (a.re[i]) + ", " + std::to_string (a.im[i])
                        + " vs " + std::to_string (b.re[i]) + ", " + std::to_string (b.im[i]);
        }
    return count == 0 ? std::string() : std::to_string (count) + " bins differ, first " + first;
}

enum class Form
{
    complexForward,
    realForward,
    inverse
};

// The transform's forms: the baseline, AVX2, and AVX2 with AVX-512 passes.
enum class Vectors
{
    baseline,
    wide,
    widest
};

// The forms this CPU runs, with their names.
std::vector<std::pair<Vectors, const char*>> formsOfThisCpu()
{
    kavofr::Fft fft;
    fft.build (4);
    std::vector<std::pair<Vectors, const char*>> forms { { Vectors::baseline, "baseline" } };
    if (fft.wideVectors)
        forms.push_back ({ Vectors::wide, "wide" });
    if (fft.widestVectors)
        forms.push_back ({ Vectors::widest, "widest" });
    return forms;
}

Transformed transformBits (const std::vector<float>& re, const std::vector<float>& im, Form form, Vectors vectors)
{
    const int n = (int) re.size();
    kavofr::Fft fft;
    fft.build (n);
    fft.wideVectors = vectors != Vectors::baseline;
    fft.widestVectors = fft.widestVectors && vectors == Vectors::widest;
    std::vector<float> outRe ((size_t) n), outIm ((size_t) n);
    if (form == Form::complexForward)
        fft.forward (re.data(), im.data(), outRe.data(), outIm.data());
    else if (form == Form::realForward)
        fft.forwardReal (re.data(), outRe.data(), outIm.data());
    else
        fft.inverseUnscaled (re.data(), im.data(), outRe.data(), outIm.data());
    Transformed bits;
    for (size_t i = 0; i < outRe.size(); ++i)
    {
        bits.re.push_back (std::bit_cast<std::uint32_t> (outRe[i]));
        bits.im.push_back (std::bit_cast<std::uint32_t> (outIm[i]));
    }
    return bits;
}

struct RealFrameCase
{
    const char* name;
    int size;
    float special; // written at every 97th sample unless +0
    float scale;   // of the noise; -0 with a zero scale gives a frame of negative zeros
};

class FftForms : public ::testing::TestWithParam<RealFrameCase>
{
};

TEST_P (FftForms, RealInputAndWideFormsGiveTheBitsOfTheBaselineComplexTransform)
{
    const auto& c = GetParam();
    auto re = testsignals::whiteNoise (c.size, 1.0f, 3);
    for (auto& v : re)
        v *= c.scale;
    if (std::bit_cast<std::uint32_t> (c.special) != 0)
        for (size_t i = 1; i < re.size(); i += 97)
            re[i] = c.special;
    const std::vector<float> zeros ((size_t) c.size, 0.0f);

    const auto reference = transformBits (re, zeros, Form::complexForward, Vectors::baseline);
    EXPECT_EQ (bitDifference (transformBits (re, zeros, Form::realForward, Vectors::baseline), reference), "")
        << "real, baseline";
    if (! kavofr::cpuHasWideVectors())
        GTEST_SKIP() << "no wide vectors on this CPU: the baseline real-input form was checked";
    for (const auto& [vectors, name] : formsOfThisCpu())
        if (vectors != Vectors::baseline)
        {
            EXPECT_EQ (bitDifference (transformBits (re, zeros, Form::complexForward, vectors), reference), "")
                << "complex, " << name;
            EXPECT_EQ (bitDifference (transformBits (re, zeros, Form::realForward, vectors), reference), "")
                << "real, " << name;
        }
}

INSTANTIATE_TEST_SUITE_P (
    Frames, FftForms,
    ::testing::Values (RealFrameCase { "Noise4", 4, 0.0f, 1.0f }, RealFrameCase { "Noise8", 8, 0.0f, 1.0f },
                       RealFrameCase { "Noise16", 16, 0.0f, 1.0f }, RealFrameCase { "Noise32", 32, 0.0f, 1.0f },
                       RealFrameCase { "Noise2048", 2048, 0.0f, 1.0f }, RealFrameCase { "Noise4096", 4096, 0.0f, 1.0f },
                       RealFrameCase { "Noise8192", 8192, 0.0f, 1.0f },
                       RealFrameCase { "NegativeZeros", 2048, 0.0f, -0.0f },
                       RealFrameCase { "TinyWithNegativeZeros", 64, -0.0f, 1e-40f },
                       RealFrameCase { "NearOverflow", 2048, 3e38f, 1.0f },
                       RealFrameCase { "Infinite", 2048, std::numeric_limits<float>::infinity(), 1.0f },
                       RealFrameCase { "NaN", 8192, std::numeric_limits<float>::quiet_NaN(), 1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

// The radix-2 transform written out on scalars, with the operations the
// engine's transform does on each value in the same order: the bit reversal,
// then every stage's butterflies top + v and top - v with v = bottom * w, w
// computed as build() computes it, except that the unit twiddles of the first
// two stages (all of stage one, j = 0 of stage two) are not multiplied by.
// Every later stage multiplies, by w = (1, 0) as well.
void scalarRadix2 (const std::vector<float>& inRe, const std::vector<float>& inIm, std::vector<float>& re,
                   std::vector<float>& im)
{
    const int n = (int) inRe.size();
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    re.resize ((size_t) n);
    im.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        re[(size_t) r] = inRe[(size_t) i];
        im[(size_t) r] = inIm[(size_t) i];
    }
    for (int len = 2; len <= n; len *= 2)
        for (int s = 0; s < n; s += len)
            for (int j = 0; j < len / 2; ++j)
            {
                const auto top = (size_t) (s + j), bottom = (size_t) (s + j + len / 2);
                float vr = re[bottom], vi = im[bottom];
                if (len > 4 || (len == 4 && j > 0))
                {
                    const float theta = (float) (j * (n / len)) * (-6.2831855f) / (float) n;
                    const float wr = std::cos (theta), wi = std::sin (theta);
                    const float br = vr, bi = vi;
                    vr = br * wr - bi * wi;
                    vi = br * wi + bi * wr;
                }
                const float tr = re[top], ti = im[top];
                re[top] = tr + vr;
                im[top] = ti + vi;
                re[bottom] = tr - vr;
                im[bottom] = ti - vi;
            }
}

Transformed scalarRadix2Bits (const std::vector<float>& re, const std::vector<float>& im, Form form)
{
    const std::vector<float> zeros (re.size(), 0.0f);
    std::vector<float> outRe, outIm;
    if (form == Form::complexForward)
        scalarRadix2 (re, im, outRe, outIm);
    else if (form == Form::realForward)
        scalarRadix2 (re, zeros, outRe, outIm);
    else
        scalarRadix2 (im, re, outIm, outRe); // the inverse: the forward transform with the parts exchanged
    Transformed bits;
    for (size_t i = 0; i < outRe.size(); ++i)
    {
        bits.re.push_back (std::bit_cast<std::uint32_t> (outRe[i]));
        bits.im.push_back (std::bit_cast<std::uint32_t> (outIm[i]));
    }
    return bits;
}

// Where two NaNs meet, x86 returns the first operand's, and the compiler may
// exchange the operands of an addition or a multiplication: which of two NaNs
// an output carries (its sign) is not fixed by the code, every other bit is.
// Frames that mix NaNs and infinities (whose NaNs differ in sign) are compared
// with each NaN as the one quiet NaN; all others to the bit.
Transformed nansAlike (Transformed bits, bool alike)
{
    if (! alike)
        return bits;
    for (auto* part : { &bits.re, &bits.im })
        for (auto& v : *part)
            if (std::isnan (std::bit_cast<float> (v)))
                v = 0x7fc00000u;
    return bits;
}

struct SpecialFrame
{
    const char* name;
    float scale; // of the noise in both parts
    bool nanSignsFree;
    // Values written over the noise: at index (n * eighths / 8 + offset) mod n of the real or the imaginary part.
    struct Write
    {
        int eighths, offset;
        bool imaginary;
        float value;
    };
    std::vector<Write> writes;
};

class FftScalarRadix2 : public ::testing::TestWithParam<SpecialFrame>
{
};

// Every size from 4 to 16384, both forms, all three transforms.
TEST_P (FftScalarRadix2, EveryFormGivesTheBitsOfTheScalarRadix2Transform)
{
    const auto& frame = GetParam();
    for (int n = 4; n <= 16384; n *= 2)
    {
        auto re = testsignals::whiteNoise (n, frame.scale, (std::uint32_t) n);
        auto im = testsignals::whiteNoise (n, frame.scale, (std::uint32_t) n + 1);
        for (const auto& w : frame.writes)
            (w.imaginary ? im : re)[(size_t) ((n * w.eighths / 8 + w.offset) % n)] = w.value;
        for (const Form form : { Form::complexForward, Form::realForward, Form::inverse })
        {
            const auto expected = nansAlike (scalarRadix2Bits (re, im, form), frame.nanSignsFree);
            const char* formName = form == Form::complexForward ? " forward"
                                   : form == Form::realForward  ? " real"
                                                                : " inverse";
            for (const auto& [vectors, name] : formsOfThisCpu())
                EXPECT_EQ (
                    bitDifference (nansAlike (transformBits (re, im, form, vectors), frame.nanSignsFree), expected), "")
                    << "size " << n << formName << ", " << name;
        }
    }
}

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P (
    Frames, FftScalarRadix2,
    ::testing::Values (
        SpecialFrame { "Noise", 1.0f, false, {} },
        SpecialFrame { "NegativeZeros", -0.0f, false, { { 0, 1, false, 0.0f }, { 4, 3, true, 0.0f } } },
        SpecialFrame { "DenormalsAndNegativeZeros",
                       1e-40f,
                       false,
                       { { 0, 0, false, -0.0f }, { 2, 1, true, -0.0f }, { 5, 3, false, -0.0f } } },
        SpecialFrame { "InfinityInTheRealPart", 1.0f, false, { { 3, 1, false, inf } } },
        SpecialFrame { "InfinitiesOfBothSigns", 1.0f, false, { { 0, 0, false, inf }, { 7, 5, true, -inf } } },
        SpecialFrame { "NaNInTheImaginaryPart", 1.0f, false, { { 4, 1, true, nan } } },
        SpecialFrame {
            "NaNsAndInfinities", 1.0f, true, { { 1, 2, false, nan }, { 6, 0, false, -inf }, { 2, 3, true, inf } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (FftForms, WideFormGivesTheBitsOfTheBaselineOnComplexFramesBothWays)
{
    if (! kavofr::cpuHasWideVectors())
        GTEST_SKIP() << "no wide vectors on this CPU";
    for (const int n : { 4, 8, 16, 32, 64, 2048, 4096, 8192 })
        for (const Form form : { Form::complexForward, Form::inverse })
        {
            const auto re = testsignals::whiteNoise (n, 1.0f, 17);
            const auto im = testsignals::whiteNoise (n, 1.0f, 18);
            const auto baseline = transformBits (re, im, form, Vectors::baseline);
            for (const auto& [vectors, name] : formsOfThisCpu())
                EXPECT_EQ (bitDifference (transformBits (re, im, form, vectors), baseline), "")
                    << "size " << n << (form == Form::inverse ? " inverse, " : " forward, ") << name;
        }
}

// The transform's arrays start on a cache line whatever their size, after growing and copying too.
TEST (FftArray, StartsOnACacheLine)
{
    for (const size_t n : { 1, 3, 4, 2048, 4097 })
    {
        kavofr::FftArray a (n, 1.0f);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (a.data()) % 64, 0u) << n;
        a.resize (3 * n + 5);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (a.data()) % 64, 0u) << n << " grown";
        const kavofr::FftArray copy = a;
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (copy.data()) % 64, 0u) << n << " copied";
    }
}

} // namespace
