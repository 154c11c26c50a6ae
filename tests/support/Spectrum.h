#pragma once

#include <vector>

namespace testspectrum
{

// Long-term average power spectrum (Hann-windowed frames of 'frameSize', half overlap), in dB per bin.
std::vector<double> averagePowerDb (const std::vector<float>& signal, int frameSize, int skipSamples = 0);

// Mean level in dB of the bins between loHz and hiHz.
double bandLevelDb (const std::vector<double>& spectrumDb, double sampleRate, int frameSize, double loHz, double hiHz);

// How far the band +-widthOct/2 around centreHz stands above its neighbourhood
// (the two bands of one octave beside it), in dB.
double prominenceDb (const std::vector<double>& spectrumDb, double sampleRate, int frameSize, double centreHz,
                     double widthOct = 0.1);

} // namespace testspectrum
