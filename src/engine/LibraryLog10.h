#pragma once

namespace kavofr
{

// The C library's log10f to the bit, several lanes at a time. The bell picker's
// choices flip on the last bit of the dB spectrum, so the hop's logarithm must
// stay the very function it was, and a logarithm that is merely as accurate is
// not enough. Where the library's algorithm is one reproduced here (GNU libc
// 2.36 on x86-64, checked at build and at run time) it is computed in vectors;
// anywhere else each value comes from std::log10f itself.
//
// That library computes log10f in float around its logf, which it computes in
// double in one of two variants picked when it is loaded: a build with fused
// multiply-adds where the CPU has FMA and AVX2, an unfused one otherwise. They
// differ in the last bit for some arguments, so the variant must be the one the
// library picked.
enum class Log10Variant : unsigned char
{
    standard, // std::log10f, value by value
    unfused,
    fused
};

// The variant this process's C library runs on this CPU, or standard where it
// is not one reproduced here.
Log10Variant libraryLog10Variant() noexcept;

// out[i] = std::log10f (x[i]) for 0 <= i < n, to the bit, for the variant
// libraryLog10Variant() returned (another one gives other bits). Arguments other
// than positive normal floats take std::log10f itself. wide computes the
// unfused variant in the AVX2 form (the fused one has a form of its own, its
// FMA instructions need AVX2 as well). x and out may be the same array.
void libraryLog10 (Log10Variant variant, bool wide, const float* x, float* out, int n) noexcept;

} // namespace kavofr
