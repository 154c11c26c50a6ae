#pragma once

#include <complex>
#include <vector>

namespace kavofr
{

// Radix-2 FFT tables for one frame size.
struct Fft
{
    int size = 0;
    int log2Size = 0;
    std::vector<std::complex<float>> twiddles;
    std::vector<int> bitReverse;

    void build (int n);
    void forward (std::complex<float>* data) const;
    void inverse (std::complex<float>* data) const;
};

} // namespace kavofr
