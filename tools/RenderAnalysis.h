#pragma once

#include <JuceHeader.h>

#include "Engine.h"
#include "Fft.h"

#include <string>
#include <vector>

// What a render did, gathered block by block: the cut per FFT bin over time, the
// long-term spectra of input and output, and their levels.
class RenderAnalysis
{
public:
    static constexpr int heatColumns = 480;
    static constexpr int heatRows = 160;
    static constexpr int spectrumSize = 4096;

    void prepare (double sampleRate, int numBins, int fftSize, juce::int64 length);

    // The engine's cut after a block that covered input samples from `position` on.
    void addCut (const kavofr::Engine& engine, juce::int64 position, int numSamples);
    // Time-aligned input and output samples.
    void addInput (const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void addOutput (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    double sampleRate = 48000.0;
    int engineFftSize = 2048;
    juce::int64 length = 0;

    // Per engine bin: the cut's depth in dB (positive) summed over time, its largest value,
    // and the time it was cut by more than `cutThresholdDb`.
    static constexpr float cutThresholdDb = 0.5f;
    std::vector<double> depthSum, cutSeconds;
    std::vector<float> depthMax;
    std::vector<double> removedEnergy; // the input's power at the bin times the share the cut took
    double analysedSeconds = 0.0;

    // Over the whole file: the time any bin was cut by more than cutThresholdDb, and the
    // depth of every bin so cut summed over the time it was (with that time, in bin-seconds).
    double cuttingSeconds = 0.0, cutBinSeconds = 0.0, cutBinDepthSum = 0.0;
    float meanCutWhileCuttingDb() const; // the mean depth where and while it cut; 0 for a file never cut
    float cutTimeShare() const;          // the share of the analysed time anything was cut

    // Heat map: mean depth per time column and log-frequency row (row 0 at 20 Hz).
    std::vector<float> heat;      // heatColumns * heatRows
    std::vector<float> heatCount; // blocks that fell into each column
    static float rowFrequency (float row) { return 20.0f * std::pow (1000.0f, (row + 0.5f) / (float) heatRows); }

    // Long-term power spectra (mean over channels and frames), spectrumSize / 2 + 1 bins.
    struct LongTermSpectrum
    {
        std::vector<double> power;
        std::vector<float> pending;
        int frames = 0;
        double peak = 0.0, sumOfSquares = 0.0;
        juce::int64 samples = 0;
        int channels = 1;

        float levelDb (int bin) const;
        float peakDb() const;
        float rmsDb() const;
    };
    LongTermSpectrum in, out;

private:
    void add (LongTermSpectrum& s, const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void transform (LongTermSpectrum& s);

    kavofr::Fft fft;
    std::vector<float> window;
    std::vector<float> frame, zeros, spectrumRe, spectrumIm; // a real frame and its transform
    std::vector<int> rowBins; // for each heat-map row, its first engine bin (and heatRows + 1 entries)
};

struct Resonance
{
    float frequencyHz = 0.0f;
    float meanCutDb = 0.0f; // while it was cut
    float largestCutDb = 0.0f;
    float share = 0.0f; // of the file's time it was cut
};

// The strongest resonances cut over the whole file, at most `count`, strongest first;
// peaks within a sixth of an octave of a stronger one are merged into it.
std::vector<Resonance> findResonances (const RenderAnalysis& analysis, size_t count);

struct ProfileBand
{
    float frequencyHz = 0.0f;
    float depthDb = 0.0f;
};

// A profile's strongest bands, merged the same way.
std::vector<ProfileBand> strongestBands (const kavofr::Profile& profile, size_t count);

std::string resonancesJson (const std::string& input, const std::vector<Resonance>& resonances,
                            const std::vector<ProfileBand>* learnt);
std::string resonanceTable (const std::vector<Resonance>& resonances, const std::vector<ProfileBand>* learnt);
