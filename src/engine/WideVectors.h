// Kernels compiled twice, for the baseline the build targets and for AVX2, the
// form chosen at run time from the CPU. The two forms do the same float
// operations in the same order, so their results agree to the bit: the wide
// form enables AVX2 alone and not FMA, which would let the compiler contract
// a * b + c into one rounding.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

// A build may leave the wide forms out (KAVO_WIDE_VECTORS=0, the KAVO_WIDE_FORMS option):
// the baseline form then runs from the start on every CPU.
#if ! defined(KAVO_WIDE_VECTORS) && (defined(__GNUC__) || defined(__clang__))                                          \
    && (defined(__x86_64__) || defined(__i386__))
#define KAVO_WIDE_VECTORS 1
#elif ! defined(KAVO_WIDE_VECTORS)
#define KAVO_WIDE_VECTORS 0
#endif
#if KAVO_WIDE_VECTORS
#define KAVO_WIDE_TARGET __attribute__ ((target ("avx2")))
#else
#define KAVO_WIDE_TARGET
#endif

#if defined(__GNUC__) || defined(__clang__)
// A kernel written once: inlined into each form that runs it.
#define KAVO_KERNEL inline __attribute__ ((always_inline))
// The same for a lambda inside a kernel (after its parameter list).
#define KAVO_KERNEL_LAMBDA __attribute__ ((always_inline))
// A form's own function: every call inside is inlined where the compiler can,
// so that the wide form's inner calls are compiled wide too (GCC does not
// always manage it through lambdas, so a kernel marks its own helpers and
// lambdas as kernels as well), and it is not inlined into its caller (where
// GCC left the baseline form's loops unvectorised).
#define KAVO_FORM_FUNCTION __attribute__ ((flatten, noinline))
#else
#define KAVO_KERNEL inline
#define KAVO_KERNEL_LAMBDA
#define KAVO_FORM_FUNCTION
#endif

namespace kavofr
{

// Whether this CPU (and its operating system) runs the wide form.
inline bool cpuHasWideVectors() noexcept
{
#if KAVO_WIDE_VECTORS
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

// The two forms, as a kernel sees them: the width of its float vectors.
struct BaselineForm
{
    static constexpr int floats = 4;
};
struct WideForm
{
    static constexpr int floats = 8;
};

// A kernel is called as kernel (form) where it takes the form, else as kernel ().
template <typename Form, typename Kernel>
KAVO_KERNEL void callKernel (Kernel& kernel)
{
    if constexpr (std::is_invocable_v<Kernel&, Form>)
        kernel (Form {});
    else
        kernel();
}

template <typename Kernel>
KAVO_FORM_FUNCTION void runBaselineForm (Kernel& kernel)
{
    callKernel<BaselineForm> (kernel);
}

template <typename Kernel>
KAVO_WIDE_TARGET KAVO_FORM_FUNCTION void runWideForm (Kernel& kernel)
{
    callKernel<WideForm> (kernel);
}

// Runs the kernel in the wide form where wide is set (and the build has one),
// else in the baseline form. Each form is its own copy of the kernel with what
// it calls inlined, so a kernel should be a lambda (marked KAVO_KERNEL_LAMBDA)
// around a few calls of the stage, not the whole of a large function.
template <typename Kernel>
inline void runVectorised (bool wide, Kernel&& kernel)
{
#if KAVO_WIDE_VECTORS
    if (wide)
    {
        runWideForm (kernel);
        return;
    }
#else
    (void) wide;
#endif
    runBaselineForm (kernel);
}

// Vectors of Width floats and of as many 32-bit lanes for masks, in the vector
// extensions of GCC and Clang (a 32-byte vector is split in two on the baseline).
template <int Width>
struct LaneVector;

template <>
struct LaneVector<4>
{
    using Float = float __attribute__ ((vector_size (16)));
    using Int = std::int32_t __attribute__ ((vector_size (16)));
};

template <>
struct LaneVector<8>
{
    using Float = float __attribute__ ((vector_size (32)));
    using Int = std::int32_t __attribute__ ((vector_size (32)));
};

// Helpers on lane vectors take and give them by reference: a vector wider than
// the baseline's registers passed by value would change the calling convention.

// out = mask ? a : b, bit by bit.
template <typename Float, typename Int>
KAVO_KERNEL void selectLanes (Float& out, const Int& mask, const Float& a, const Float& b) noexcept
{
    out = (Float) (((Int) a & mask) | ((Int) b & ~mask));
}

// Every lane set to value, bits unchanged (an addition to a zero vector would turn -0 into +0).
template <typename Vector, typename Value>
KAVO_KERNEL void broadcast (Vector& out, Value value) noexcept
{
    for (int i = 0; i < (int) (sizeof (Vector) / sizeof (Value)); ++i)
        out[i] = value;
}

// body (std::integral_constant<int, i>) for i = 0 .. Count - 1, unrolled.
template <int Count, typename Body>
KAVO_KERNEL void unrolled (Body&& body)
{
    [&]<int... I> (std::integer_sequence<int, I...>) KAVO_KERNEL_LAMBDA
    {
        (body (std::integral_constant<int, I> {}), ...);
    }
    (std::make_integer_sequence<int, Count> {});
}

} // namespace kavofr
