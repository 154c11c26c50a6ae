// Kernels compiled twice, for the baseline the build targets and for AVX2, the
// form chosen at run time from the CPU. The two forms do the same float
// operations in the same order, so their results agree to the bit: the wide
// form enables AVX2 alone and not FMA, which would let the compiler contract
// a * b + c into one rounding.
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define KAVO_WIDE_VECTORS 1
#define KAVO_WIDE_TARGET __attribute__ ((target ("avx2")))
#else
#define KAVO_WIDE_VECTORS 0
#define KAVO_WIDE_TARGET
#endif

#if defined(__GNUC__) || defined(__clang__)
// A kernel written once: inlined into each form that runs it.
#define KAVO_KERNEL inline __attribute__ ((always_inline))
// Every call inside is inlined, so that the wide form's inner calls are compiled wide too.
#define KAVO_FLATTEN __attribute__ ((flatten))
#else
#define KAVO_KERNEL inline
#define KAVO_FLATTEN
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

template <typename Kernel>
KAVO_FLATTEN void runBaselineForm (Kernel& kernel)
{
    kernel();
}

template <typename Kernel>
KAVO_WIDE_TARGET KAVO_FLATTEN void runWideForm (Kernel& kernel)
{
    kernel();
}

// Runs kernel() in the wide form where wide is set (and the build has one),
// else in the baseline form. Each form is its own copy of the kernel with
// everything it calls inlined, so a kernel should be a lambda around a few
// calls of the stage, not the whole of a large function.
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

} // namespace kavofr
