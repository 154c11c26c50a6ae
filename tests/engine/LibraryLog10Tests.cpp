#include "Engine.h"
#include "LibraryLog10.h"
#include "WideVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif
#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

using kavofr::Log10Variant;

namespace
{

// Every positive float in an optimised build; in sanitised and unoptimised ones,
// where that would take minutes, a fixed stride through them (every exponent).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! defined(__OPTIMIZE__)
constexpr std::uint32_t patternStride = 4099;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr std::uint32_t patternStride = 4099;
#else
constexpr std::uint32_t patternStride = 1;
#endif
#else
constexpr std::uint32_t patternStride = 1;
#endif

struct Log10Form
{
    const char* name;
    Log10Variant variant;
    bool wide;
};

void PrintTo (const Log10Form& form, std::ostream* out) { *out << form.name; }

// The forms the function can take; each runs where the library uses its variant.
const Log10Form forms[] = {
    { "unfusedBaseline", Log10Variant::unfused, false },
    { "unfusedWide", Log10Variant::unfused, true },
    { "fused", Log10Variant::fused, true },
};

// Why the form cannot be compared with the library here, or nothing where it can.
std::string reasonToSkip (const Log10Form& form)
{
    const Log10Variant library = kavofr::libraryLog10Variant();
    if (library == Log10Variant::standard)
        return "this C library's log10f is not reproduced: std::log10f is used itself";
    if (library != form.variant)
        return "the C library runs the other variant of its logarithm here";
    if (form.wide && ! kavofr::cpuHasWideVectors())
        return "no AVX2 on this CPU";
    return {};
}

std::string hex (float value)
{
    std::ostringstream text;
    text << std::hexfloat << value << " (0x" << std::hex << std::bit_cast<std::uint32_t> (value) << ")";
    return text.str();
}

// The floating-point environment of a comparison.
struct Environment
{
    const char* name;
    int rounding = FE_TONEAREST;
    bool flushDenormals = false; // FTZ and DAZ, as the plug-in's audio callback runs
};

// Sets this thread's environment (flushing only where the CPU has the flags); false where it cannot.
bool setEnvironment (const Environment& environment)
{
    if (std::fesetround (environment.rounding) != 0)
        return false;
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr (environment.flushDenormals ? _mm_getcsr() | 0x8040u : _mm_getcsr() & ~0x8040u);
    return true;
#else
    return ! environment.flushDenormals;
#endif
}

// Compares the form with std::log10f, bit for bit, on the patterns from first to last
// (inclusive) a stride apart, on several threads in the given environment; returns a
// description of the first few differences and how many there are.
std::string differencesFromLibrary (const Log10Form& form, std::uint32_t first, std::uint32_t last,
                                    std::uint32_t stride, const Environment& environment = { "default" })
{
    constexpr std::uint32_t chunk = 4096;
    const std::uint64_t count = ((std::uint64_t) last - first) / stride + 1;
    const std::uint64_t chunks = (count + chunk - 1) / chunk;
    const unsigned threads = std::clamp (std::thread::hardware_concurrency(), 1u, 8u);
    std::atomic<std::uint64_t> nextChunk { 0 }, differences { 0 };
    std::vector<std::string> examples (threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back ([&, t] {
            std::vector<float> x (chunk), ours (chunk);
            if (! setEnvironment (environment))
                differences += count;
            for (std::uint64_t c; (c = nextChunk++) < chunks;)
            {
                const std::uint64_t begin = c * chunk;
                const int n = (int) std::min<std::uint64_t> (chunk, count - begin);
                for (int i = 0; i < n; ++i)
                    x[(size_t) i] =
                        std::bit_cast<float> ((std::uint32_t) (first + (begin + (std::uint64_t) i) * stride));
                kavofr::libraryLog10 (form.variant, form.wide, x.data(), ours.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    const float library = std::log10 (x[(size_t) i]);
                    if (std::bit_cast<std::uint32_t> (ours[(size_t) i]) == std::bit_cast<std::uint32_t> (library))
                        continue;
                    if (differences++ < 3)
                        examples[t] += "log10 " + hex (x[(size_t) i]) + " = " + hex (ours[(size_t) i])
                                       + ", the library gives " + hex (library) + "\n";
                }
            }
            setEnvironment ({ "default" });
        });
    for (auto& thread : pool)
        thread.join();
    if (differences == 0)
        return {};
    std::string text = std::to_string (differences.load()) + " differences, among them:\n";
    for (const auto& e : examples)
        text += e;
    return text;
}

class LibraryLog10 : public ::testing::TestWithParam<Log10Form>
{
protected:
    void SetUp() override
    {
        if (const auto reason = reasonToSkip (GetParam()); ! reason.empty())
            GTEST_SKIP() << reason;
    }
};

TEST_P (LibraryLog10, GivesTheLibrarysBitsForEveryPositiveFloat)
{
    // From +0 through the subnormals, the normals and infinity to the last NaN.
    EXPECT_EQ (differencesFromLibrary (GetParam(), 0u, 0x7fffffffu, patternStride), "");
}

TEST_P (LibraryLog10, GivesTheLibrarysBitsInEveryRoundingModeAndWithDenormalsFlushed)
{
    const Environment environments[] = { { "upward", FE_UPWARD },
                                         { "downward", FE_DOWNWARD },
                                         { "toward zero", FE_TOWARDZERO },
                                         { "denormals flushed", FE_TONEAREST, true } };
    // A stride that meets 1 (127 2^23), where the library returns before it computes,
    // and the subnormals.
    for (const auto& environment : environments)
        EXPECT_EQ (differencesFromLibrary (GetParam(), 0u, 0x7f800000u, 127 * patternStride, environment), "")
            << environment.name;
}

TEST_P (LibraryLog10, GivesTheLibrarysOutcomeForSpecialValuesAmongOrdinaryOnesInPlace)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = { 0.0f,
                               -0.0f,
                               std::numeric_limits<float>::denorm_min(),
                               std::bit_cast<float> (0x007fffffu),
                               inf,
                               -inf,
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN(),
                               std::bit_cast<float> (0x7f800001u), // signalling NaN
                               std::bit_cast<float> (0x7fc12345u), // a NaN with a payload
                               -1.0f,
                               -std::numeric_limits<float>::min(),
                               -std::numeric_limits<float>::max(),
                               std::bit_cast<float> (0x80000001u),
                               1.0f,
                               1e-20f,
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::max() };
    // Each special value in each position of runs of every length up to 19 (the
    // whole vectors and the tail), among powers in the range of the spectrum.
    for (int length = 1; length <= 19; ++length)
        for (int at = 0; at < length; ++at)
            for (const float special : specials)
            {
                std::vector<float> x ((size_t) length);
                for (int i = 0; i < length; ++i)
                    x[(size_t) i] = 1e-20f + std::ldexp (1.37f, 3 * i - 30);
                x[(size_t) at] = special;
                std::vector<float> values = x;
                kavofr::libraryLog10 (GetParam().variant, GetParam().wide, values.data(), values.data(), length);
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (values[(size_t) i]),
                               std::bit_cast<std::uint32_t> (std::log10 (x[(size_t) i])))
                        << "log10 " << hex (x[(size_t) i]) << " at " << i << " of " << length;
            }
}

INSTANTIATE_TEST_SUITE_P (Forms, LibraryLog10, ::testing::ValuesIn (forms),
                          [] (const auto& info) { return std::string (info.param.name); });

// The logarithm the build takes: the reproduction of the C library's where the build
// compiled it (the KAVO_LIBRARY_LOG10 and KAVO_WIDE_FORMS options on) and the library
// loaded is the one reproduced (GNU libc 2.36 on x86-64), else the standard function; and
// the engine's hop computes with it.
TEST (LogarithmChoice, IsTheReproductionOnlyWhereTheBuildAndTheLibraryAllowIt)
{
#if ! KAVO_STANDARD_LOG10 && KAVO_WIDE_VECTORS && defined(__x86_64__) && defined(__GLIBC__) && __GLIBC__ == 2          \
    && __GLIBC_MINOR__ == 36
    const bool reproduced = std::string (gnu_get_libc_version()) == "2.36";
#else
    const bool reproduced = false;
#endif
    EXPECT_EQ (kavofr::libraryLog10Variant() != Log10Variant::standard, reproduced);

    kavofr::Engine engine;
    engine.prepare (48000.0, 2);
    EXPECT_EQ (engine.log10Variant, kavofr::libraryLog10Variant());
}

} // namespace
