// Compiled without floating-point contraction (CMakeLists.txt sets it, and
// KAVO_UNCONTRACTED with it): every multiplication and addition below rounds on
// its own, as in the library's unfused code, and the only fused operations are
// the explicit fma calls.
#include "LibraryLog10.h"

#include "WideVectors.h"

#include <cmath>

// The algorithm below is that of GNU libc 2.36 on x86-64 (read in its source,
// sysdeps/ieee754/flt-32/e_log10f.c, e_logf.c and e_logf_data.c, the variant
// selection in sysdeps/x86_64/fpu/multiarch/e_logf.c and ifunc-fma.h, and
// checked against the machine code of Debian 12's libm, 2.36-9+deb12u14).
// Other versions may compute log10f otherwise, so any other library, version
// or target takes std::log10f; the version of the library loaded at run time
// is checked too, as a program built here may run with a later one. A build
// may take std::log10f everywhere (KAVO_STANDARD_LOG10, the KAVO_LIBRARY_LOG10
// option off), as on those.
#if KAVO_UNCONTRACTED && ! KAVO_STANDARD_LOG10 && KAVO_WIDE_VECTORS && defined(__x86_64__) && defined(__GLIBC__)       \
    && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36
#define KAVO_LIBRARY_LOG10 1
#include <bit>
#include <cstdint>
#include <cstring>
#include <gnu/libc-version.h>
// The header is C's, and its _Bool is C++'s bool (which Clang, unlike GCC, does not take for it).
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#include <type_traits>
#else
#define KAVO_LIBRARY_LOG10 0
#endif

namespace kavofr
{

#if KAVO_LIBRARY_LOG10
namespace
{

// The form's lanes: Form::floats floats at a time (four in the baseline, eight in
// the AVX2 forms, where the logarithm's double arithmetic goes in two halves).
template <typename Form>
struct Lanes
{
    static constexpr int width = Form::floats;
    using Floats = typename LaneVector<width>::Float;
    using Ints = typename LaneVector<width>::Int;
    typedef std::uint32_t Bits __attribute__ ((vector_size (4 * width)));
};
using HalfFloats = LaneVector<4>::Float;
using Doubles = double __attribute__ ((vector_size (32)));

// The form of the fused variant: AVX2 with FMA, where the library runs it.
struct FusedForm
{
    static constexpr int floats = 8;
};

template <typename Kernel>
__attribute__ ((target ("avx2,fma"))) KAVO_FORM_FUNCTION void runFusedForm (Kernel& kernel)
{
    callKernel<FusedForm> (kernel);
}

// logf's table of 1/c and ln c for the sixteen subintervals of its reduced range
// (from the float 0x3f330000 to twice that), its ln 2, and the coefficients of
// its a0 r^4 + a1 r^3 + a2 r^2 for ln (1 + r) - r.
struct Subinterval
{
    double invc, logc;
};

// clang-format off
constexpr Subinterval subintervals[16] = {
    { 0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2 },
    { 0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2 },
    { 0x1.49539f0f010bp+0, -0x1.01eae7f513a67p-2 },
    { 0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3 },
    { 0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3 },
    { 0x1.25e227b0b8eap+0, -0x1.1aa2bc79c81p-3 },
    { 0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4 },
    { 0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4 },
    { 0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5 },
    { 0x1p+0, 0x0p+0 },
    { 0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5 },
    { 0x1.ca4b31f026aap-1, 0x1.c5e53aa362eb4p-4 },
    { 0x1.b2036576afce6p-1, 0x1.526e57720db08p-3 },
    { 0x1.9c2d163a1aa2dp-1, 0x1.bc2860d22477p-3 },
    { 0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2 },
    { 0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2 },
};
constexpr double ln2 = 0x1.62e42fefa39efp-1;
constexpr double a0 = -0x1.00ea348b88334p-2, a1 = 0x1.5575b0be00b6ap-2, a2 = -0x1.ffffef20a4123p-2;
// clang-format on

// The table's doubles as 32-bit words, for lookups by lane: words[w][i] is the
// low (w even) or high (w odd) word of invc (w < 2) or logc (w >= 2) of entry i.
struct TableWords
{
    std::int32_t words[4][16];
};

constexpr TableWords tableWords()
{
    TableWords t {};
    for (int i = 0; i < 16; ++i)
        for (int w = 0; w < 4; ++w)
        {
            const double value = w < 2 ? subintervals[i].invc : subintervals[i].logc;
            t.words[w][i] =
                (std::int32_t) (std::uint32_t) (std::bit_cast<std::uint64_t> (value) >> (w % 2 == 0 ? 0 : 32));
        }
    return t;
}

alignas (64) constexpr TableWords table = tableWords();

// log10f's own constants, in float: 1 / ln 10 and log10 2 in a high and a low part.
constexpr float invLn10 = std::bit_cast<float> (0x3ede5bd9u);
constexpr float log10Of2High = std::bit_cast<float> (0x3e9a2080u);
constexpr float log10Of2Low = std::bit_cast<float> (0x355427dbu);

template <typename Form>
KAVO_KERNEL void multiplyAdd (Doubles& out, const Doubles& a, const Doubles& b, const Doubles& c) noexcept
{
    if constexpr (std::is_same_v<Form, FusedForm>)
    {
        // One rounding per lane; the form's FMA instructions (a generic builtin
        // rather than an intrinsic, which would need the target on every kernel).
        for (int i = 0; i < 4; ++i)
            out[i] = __builtin_fma (a[i], b[i], c[i]);
    }
    else
    {
        out = a * b + c;
    }
}

KAVO_KERNEL void splat (Doubles& out, double value) noexcept { out = Doubles { value, value, value, value }; }

// out[i] = words[index[i]] for a 16-word table, in two 8-word permutations and a blend.
KAVO_KERNEL void lookUp (LaneVector<8>::Int& out, const std::int32_t (&words)[16],
                         const LaneVector<8>::Int& index) noexcept
{
#if defined(__clang__)
    for (int i = 0; i < 8; ++i)
        out[i] = words[index[i]];
#else
    LaneVector<8>::Int low, high;
    std::memcpy (&low, words, sizeof (low));
    std::memcpy (&high, words + 8, sizeof (high));
    out = __builtin_shuffle (low, high, index);
#endif
}

// Four doubles from their low and high words, from lanes 0, 1, 4, 5 (first) or 2, 3, 6, 7.
template <bool First>
KAVO_KERNEL void joinWords (Doubles& out, const LaneVector<8>::Int& low, const LaneVector<8>::Int& high) noexcept
{
    if constexpr (First)
        out = (Doubles) __builtin_shufflevector (low, high, 0, 8, 1, 9, 4, 12, 5, 13);
    else
        out = (Doubles) __builtin_shufflevector (low, high, 2, 10, 3, 11, 6, 14, 7, 15);
}

// ln m for four of the lanes, as logf computes it; the table's values by lane.
template <typename Form>
KAVO_KERNEL void lnHalf (HalfFloats& out, const Doubles& z, const Doubles& j, const Doubles& invc,
                         const Doubles& logc) noexcept
{
    Doubles minusOne, ln2s, a0s, a1s, a2s;
    splat (minusOne, -1.0);
    splat (ln2s, ln2);
    splat (a0s, a0);
    splat (a1s, a1);
    splat (a2s, a2);
    Doubles r, y0, p, lnM;
    multiplyAdd<Form> (r, z, invc, minusOne);
    multiplyAdd<Form> (y0, j, ln2s, logc);
    const Doubles r2 = r * r;
    multiplyAdd<Form> (p, r, a1s, a2s);
    multiplyAdd<Form> (p, a0s, r2, p);
    multiplyAdd<Form> (lnM, p, r2, y0 + r);
    out = __builtin_convertvector(lnM, HalfFloats);
}

// ln m for the lanes, as logf computes it.
template <typename Form>
KAVO_KERNEL void lnLanes (typename Lanes<Form>::Floats& out, const typename Lanes<Form>::Floats& z,
                          const typename Lanes<Form>::Ints& j, const typename Lanes<Form>::Ints& index) noexcept
{
    if constexpr (Lanes<Form>::width == 4)
    {
        // The baseline has no permutation by lane: the table's values one by one.
        const Doubles invc = { subintervals[index[0]].invc, subintervals[index[1]].invc, subintervals[index[2]].invc,
                               subintervals[index[3]].invc };
        const Doubles logc = { subintervals[index[0]].logc, subintervals[index[1]].logc, subintervals[index[2]].logc,
                               subintervals[index[3]].logc };
        lnHalf<Form> (out, __builtin_convertvector(z, Doubles), __builtin_convertvector(j, Doubles), invc, logc);
    }
    else
    {
        // The words of lanes 0 to 3 go to lanes 0, 1, 4, 5 and those of 4 to 7 to 2, 3, 6, 7,
        // where joinWords takes them from.
        const LaneVector<8>::Int order = __builtin_shufflevector (index, index, 0, 1, 4, 5, 2, 3, 6, 7);
        LaneVector<8>::Int invcLow, invcHigh, logcLow, logcHigh;
        lookUp (invcLow, table.words[0], order);
        lookUp (invcHigh, table.words[1], order);
        lookUp (logcLow, table.words[2], order);
        lookUp (logcHigh, table.words[3], order);
        Doubles invc0, invc1, logc0, logc1;
        joinWords<true> (invc0, invcLow, invcHigh);
        joinWords<false> (invc1, invcLow, invcHigh);
        joinWords<true> (logc0, logcLow, logcHigh);
        joinWords<false> (logc1, logcLow, logcHigh);
        // Converted whole and then halved, which GCC does in two conversions, one per half.
        using EightDoubles = double __attribute__ ((vector_size (64)));
        const EightDoubles zd = __builtin_convertvector(z, EightDoubles);
        const EightDoubles jd = __builtin_convertvector(j, EightDoubles);
        HalfFloats ln0, ln1;
        lnHalf<Form> (ln0, __builtin_shufflevector (zd, zd, 0, 1, 2, 3), __builtin_shufflevector (jd, jd, 0, 1, 2, 3),
                      invc0, logc0);
        lnHalf<Form> (ln1, __builtin_shufflevector (zd, zd, 4, 5, 6, 7), __builtin_shufflevector (jd, jd, 4, 5, 6, 7),
                      invc1, logc1);
        out = __builtin_shufflevector (ln0, ln1, 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// log10f of positive normal floats, as the library computes each.
template <typename Form>
KAVO_KERNEL void log10Lanes (typename Lanes<Form>::Floats& out, const typename Lanes<Form>::Floats& x) noexcept
{
    using Floats = typename Lanes<Form>::Floats;
    using Ints = typename Lanes<Form>::Ints;
    using Bits = typename Lanes<Form>::Bits;
    // x = 2^k m, m in [1, 2) where k >= 0 and in [1/2, 1) where k < 0, so that y = k + (k < 0).
    const Bits bits = (Bits) x;
    const Ints k = (Ints) (bits >> 23) - 127;
    const Ints below = (Ints) ((Bits) k >> 31);
    const Bits m = (bits & 0x007fffffu) | (Bits) ((0x7f - below) << 23);
    const Floats y = __builtin_convertvector(k + below, Floats);

    // logf (m): m = 2^j z with z in the subinterval whose c is near z;
    // ln m = ln (z / c) + ln c + j ln 2 with r = z / c - 1 done as z (1/c) - 1.
    const Bits offset = m - 0x3f330000u;
    Floats lnM;
    lnLanes<Form> (lnM, (Floats) (m - (offset & 0xff800000u)), (Ints) offset >> 23, (Ints) ((offset >> 19) & 15u));
    // The library returns logf (1) = 0 before it computes (the same bits where rounding is to nearest).
    const Floats zero = {};
    selectLanes (lnM, (Ints) m == 0x3f800000, zero, lnM);

    out = (y * log10Of2Low + invLn10 * lnM) + y * log10Of2High;
}

// Zeros, subnormals, infinities, NaNs and negative numbers take the library's own
// function (out of line, so that the calls leave the kernel's registers alone).
[[gnu::noinline, gnu::cold]] void log10Specials (const float* in, float* result, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (std::bit_cast<std::uint32_t> (in[i]) - 0x00800000u >= 0x7f000000u)
            result[i] = std::log10 (in[i]);
}

template <typename Form>
KAVO_KERNEL void log10Vector (float* out, const float* x, int count) noexcept
{
    using Floats = typename Lanes<Form>::Floats;
    using Ints = typename Lanes<Form>::Ints;
    constexpr int width = Lanes<Form>::width;
    Floats in;
    for (int i = 0; i < width; ++i)
        in[i] = 1.0f;
    std::memcpy (&in, x, sizeof (float) * (size_t) count);
    Floats result;
    log10Lanes<Form> (result, in);
    // Signed comparisons, which the baseline has: negative numbers are below the smallest normal.
    const Ints special = ((Ints) in < 0x00800000) | ((Ints) in >= 0x7f800000);
    bool any = false;
#if ! defined(__clang__)
    // One test where the form has AVX (GCC's reduction of the words takes nine instructions).
    if constexpr (width == 8)
    {
        typedef long long Words __attribute__ ((vector_size (32)));
        any = ! __builtin_ia32_ptestz256 ((Words) special, (Words) special);
    }
    else
#endif
    {
        std::uint64_t words[width / 2];
        std::memcpy (words, &special, sizeof (words));
        for (const auto w : words)
            any = any || w != 0;
    }
    if (__builtin_expect (any, 0))
        log10Specials ((const float*) &in, (float*) &result, count);
    std::memcpy (out, &result, sizeof (float) * (size_t) count);
}

template <typename Form>
KAVO_KERNEL void log10Run (const float* x, float* out, int n) noexcept
{
    constexpr int width = Lanes<Form>::width;
    int i = 0;
    for (; i + width <= n; i += width)
        log10Vector<Form> (out + i, x + i, width);
    if (i < n)
        log10Vector<Form> (out + i, x + i, n - i);
}

} // namespace

Log10Variant libraryLog10Variant() noexcept
{
    if (std::strcmp (gnu_get_libc_version(), "2.36") != 0)
        return Log10Variant::standard;
    // The library's own choice, from the CPU features as it sees them (its tunables included).
    if (CPU_FEATURE_ACTIVE (FMA) && CPU_FEATURE_ACTIVE (AVX2))
        return Log10Variant::fused;
    return Log10Variant::unfused;
}

void libraryLog10 (Log10Variant variant, bool wide, const float* x, float* out, int n) noexcept
{
    auto kernel = [&] (auto form) KAVO_KERNEL_LAMBDA { log10Run<decltype (form)> (x, out, n); };
    if (variant == Log10Variant::fused)
        runFusedForm (kernel);
    else if (variant == Log10Variant::unfused)
        runVectorised (wide, kernel);
    else
        for (int i = 0; i < n; ++i)
            out[i] = std::log10 (x[i]);
}

#else

Log10Variant libraryLog10Variant() noexcept { return Log10Variant::standard; }

void libraryLog10 (Log10Variant, bool, const float* x, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::log10 (x[i]);
}

#endif

} // namespace kavofr
