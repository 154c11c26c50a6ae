/*
 * Measures a signal's average spectrum and how far a band stands out of it. averagePowerDb makes
 * the dB spectrum that the other two functions read, and they must be given the same frame size,
 * since it fixes the width of a bin. Levels are not normalised for frame length or window, so only
 * differences between spectra of one frame size mean anything.
 */
#include "Spectrum.h"

#include <cmath>
#include <complex>

namespace testspectrum
{

namespace
{
// Plain recursive radix-2 FFT; independent of the engine's own.
void fft (std::vector<std::complex<double>>& a)
{
    // The length must be a power of two, since each level halves it exactly.
    const size_t n = a.size();
    if (n < 2)
        return;
    std::vector<std::complex<double>> even (n / 2), odd (n / 2);
    for (size_t i = 0; i < n / 2; ++i)
    {
        even[i] = a[2 * i];
        odd[i] = a[2 * i + 1];
    }
    fft (even);
    fft (odd);
    for (size_t k = 0; k < n / 2; ++k)
    {
        const auto t = std::polar (1.0, -2.0 * M_PI * (double) k / (double) n) * odd[k];
        a[k] = even[k] + t;
        a[k + n / 2] = even[k] - t;
    }
}
} // namespace

std::vector<double> averagePowerDb (const std::vector<float>& signal, int frameSize, int skipSamples)
{
    const int bins = frameSize / 2 + 1;
    std::vector<double> power ((size_t) bins, 0.0);
    int frames = 0;
    std::vector<std::complex<double>> buffer ((size_t) frameSize);
    // Frames overlap by half: 2048 samples in frames of 1024 start at 0, 512 and 1024. An
    // incomplete last frame is dropped, and a signal shorter than one frame yields -300 dB in
    // every bin.
    for (size_t start = (size_t) skipSamples; start + (size_t) frameSize <= signal.size();
         start += (size_t) frameSize / 2)
    {
        for (int k = 0; k < frameSize; ++k)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * k / frameSize);
            buffer[(size_t) k] = signal[start + (size_t) k] * w;
        }
        fft (buffer);
        for (int k = 0; k < bins; ++k)
            power[(size_t) k] += std::norm (buffer[(size_t) k]);
        ++frames;
    }
    for (auto& p : power)
        p = 10.0 * std::log10 (p / std::max (1, frames) + 1e-30);
    return power;
}

double bandLevelDb (const std::vector<double>& spectrumDb, double sampleRate, int frameSize, double loHz, double hiHz)
{
    const double binHz = sampleRate / frameSize;
    double sum = 0.0;
    int count = 0;
    // Skips bin 0, the constant offset.
    for (size_t k = 1; k < spectrumDb.size(); ++k)
    {
        const double f = (double) k * binHz;
        if (f >= loHz && f <= hiHz)
        {
            // Averages power rather than dB; a band containing no bin comes out at -300 dB.
            sum += std::pow (10.0, spectrumDb[k] / 10.0);
            ++count;
        }
    }
    return 10.0 * std::log10 (sum / std::max (1, count) + 1e-30);
}

double prominenceDb (const std::vector<double>& spectrumDb, double sampleRate, int frameSize, double centreHz,
                     double widthOct)
{
    const double half = std::pow (2.0, widthOct / 2.0);
    const double peak = bandLevelDb (spectrumDb, sampleRate, frameSize, centreHz / half, centreHz * half);
    // For 1000 Hz the neighbours are 500 to 707 Hz and 1414 to 2000 Hz; each needs a bin inside
    // it, or its -300 dB swamps the result.
    const double below =
        bandLevelDb (spectrumDb, sampleRate, frameSize, centreHz / std::pow (2.0, 1.0), centreHz / std::pow (2.0, 0.5));
    const double above =
        bandLevelDb (spectrumDb, sampleRate, frameSize, centreHz * std::pow (2.0, 0.5), centreHz * std::pow (2.0, 1.0));
    return peak - 0.5 * (below + above);
}

} // namespace testspectrum
