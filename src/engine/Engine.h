#pragma once

#include "DspMath.h"
#include "Fft.h"
#include "FilterCascade.h"
#include "LibraryLog10.h"
#include "Params.h"
#include "WideVectors.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kavofr
{

constexpr int profileBands = 256;
constexpr int displayPoints = 128;
constexpr int noiseBands = 6;
constexpr int maxBells = 16;

using Profile = std::array<float, profileBands>;

// Position of a frequency on the 256-band log scale (band b is centred at b).
float bandPosition (float frequencyHz);

// The profile at a frequency, linear between the band centres, the end bands held
// outward; 0 below 20 Hz.
float profileAt (const Profile& profile, float frequencyHz);

// A profile counts as present once any band rises above 0.05 dB; an all-but-zero
// one (a reset, or a pass that found nothing) neither cuts nor shows.
bool profileIsPresent (const Profile& profile);

// Normalised biquad (a0 = 1), transposed direct form II, two channels of state.
struct Biquad : BiquadCoefficients
{
    float s1[2] {};
    float s2[2] {};

    void clearState() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0f; }
};

// One slot of the zero-latency bell bank.
struct BellSlot
{
    float s1[2] {};
    float s2[2] {};
    float curFreq = 1000.0f;
    float curQ = 1.0f;
    float curGainDb = 0.0f;
    float tgtFreq = 1000.0f;
    float tgtQ = 1.0f;
    float tgtGainDb = 0.0f;
    std::uint8_t active = 0;
    // The glide's and the design's functions, each kept for the argument it was taken of:
    // a settled bell takes none of them again, and a target moves once a hop at most.
    struct SineCosine
    {
        float sin = 0.0f, cos = 1.0f;
    };
    Memo<float, float> tgtLogFreq; // ln tgtFreq
    Memo<float, float> curLogFreq; // ln curFreq
    Memo<float, float> glideExp;   // exp of the glide's next logarithm of the frequency
    Memo<float, SineCosine> trig;  // of the design's angle
    Memo<float, float> amplitude;  // 10^(gainDb / 40)
    // The coefficients in use, designed for (curFreq, curQ, curGainDb); a new bell
    // passes its input on until its first design.
    Memo<std::array<float, 3>, BiquadCoefficients> design;
};

// Sliding-minimum window of the look-ahead limiter: a double-ended queue of
// (sample index, gain) kept in storage sized at preparation, so that the audio
// thread never allocates.
class LimiterWindow
{
public:
    struct Entry
    {
        std::int64_t index = 0;
        float gain = 1.0f;
    };

    void reserve (int capacity);
    void clear() noexcept
    {
        head = 0;
        count = 0;
    }
    bool empty() const noexcept { return count == 0; }
    int size() const noexcept { return count; }
    const Entry& front() const noexcept { return slots[(size_t) head]; }
    const Entry& back() const noexcept { return slots[(size_t) wrap (head + count - 1)]; }
    void popFront() noexcept
    {
        head = wrap (head + 1);
        --count;
    }
    void popBack() noexcept { --count; }
    void pushBack (Entry e) noexcept;

private:
    int wrap (int i) const noexcept { return i >= capacityUsed ? i - capacityUsed : i; }

    std::vector<Entry> slots;
    int capacityUsed = 1;
    int head = 0;
    int count = 0;
};

// Values derived from the settings once per block.
struct BlockValues
{
    float bypassTarget = 0.0f;
    float deltaTarget = 0.0f; // 1 while the output is to be the delta
    float liftAmount = 0.5f;
    float ceilingLinear = 1.0f;
    float gainSmoothing = 0.0f;
    float densityAmount = 0.0f;
    float densityMeanSquareCoeff = 0.0f;
    float limiterRelease = 0.0f;
    float powerSmoothing = 0.0f;
    float bypassStep = 0.0f;
    float densityAttackExponent = 0.0f;
    float densityReleaseExponent = 0.0f;
    float densityAttackCoeff = 0.0f;
    float densityReleaseCoeff = 0.0f;
    float densityRatio = 1.0f;
    float densityMaxReductionDb = 2.0f;
    float densitySaturationMix = 0.0f;
    float outputGainTarget = 1.0f;
    float inputGainTarget = 1.0f;
};

// Per-hop quantities shared by both detectors' target cut.
struct CutLimits
{
    float binHz = 23.4375f;
    float floorDb = -270.0f;  // bins at or below it are inaudible
    float thresholdDb = 5.5f; // the spectral detector's threshold
    float maxCut = 4.5f;
    float focusLo = 150.0f;
    float focusHi = 8000.0f;
    float profileWeight = 0.0f;
    bool learning = false;
};

// Focus weight of a bin at f: 1 inside [lo, hi], falling linearly in log-frequency
// to 0 half an octave outside.
float focusWeight (float f, float lo, float hi);

// The averaging window of each bin 1 .. numBins - 1, [k / ratio, k * ratio] and at least
// five bins wide (both detectors: the spectral reference, the harmonic flatness).
void buildReferenceWindows (int* los, int* his, int numBins, float ratio);

// The real-time engine. A plain class: the processor and the editor use its
// members directly; members shared across threads are atomics or sit behind
// profileMutex. Each group says which thread writes it: "setup" is the thread
// that calls prepare() (the host's, while audio is stopped), "audio" the one
// that calls process(). Levels are in dB, frequencies in Hz, times in samples
// unless a name says otherwise; "gain" without dB is linear.
class Engine
{
public:
    // Preparation for a sample rate and 1 or 2 channels; params must be set first.
    void prepare (double hostSampleRate, int numOutputChannels);
    void process (float* const* channels, int numSamples);
    // The start of every block: takes commands and profiles, applies params to the
    // filters and the block values. process() calls it; tests call it to apply settings.
    void beginBlock();
    void updateFilters (bool force);
    void pickBells();
    void mapProfileToBins();

    //==================================================================== noise stage (audio; setup at prepare)
    std::array<std::atomic<float>, noiseBands> noiseBandReductionDb {};
    float noiseSampleRate = 48000.0f; // Hz
    float noiseAmount = 0.0f;         // 0..1, from params each block
    float noiseThreshold = -50.0f;
    float noiseMix = 0.0f;       // 0..1, ramps in 20 ms
    float noiseMixStep = 0.0f;   // per sample
    float noiseEnvAttack = 0.0f; // one-pole coefficients
    float noiseEnvRelease = 0.0f;
    float noiseGainOpen = 0.0f;
    float noiseGainClose = 0.0f;
    std::array<Biquad, 45> crossover {};
    std::array<float, noiseBands> bandEnvelope {}; // linear peak
    std::array<float, noiseBands> bandGain { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, noiseBands> bandMinDb {};
    int noiseMeterCounter = 0; // samples since the last meter publication
    std::uint8_t noiseIdle = 1;
    // Linear forms, so that the per-sample work needs no logarithms: the lowest gain
    // since the last meter publication, and the threshold and floor last converted.
    std::array<float, noiseBands> bandMinGain { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float noiseThresholdDbConverted = 1.0f;
    float noiseThresholdLinear = 1.0f;
    float noiseAmountConverted = -1.0f;
    float noiseFloorGain = 1.0f;

    //==================================================================== shared with the editor (audio writes, editor reads)
    std::atomic<bool> profileChanged { false }; // audio sets, the message thread clears
    // Whether the last LEARN pass heard anything: an audible bin in the focus range. A pass that heard
    // nothing keeps the profile in use. Audio sets it before raising profileChanged.
    std::atomic<bool> learnHeard { false };
    std::array<std::atomic<float>, displayPoints> displayCut {};
    std::array<std::atomic<float>, displayPoints> displaySpectrum {};
    std::array<int, displayPoints> displayBins {}; // setup: the bin each display point shows
    float displayNormDb = 0.0f;                    // setup: level of a full-scale sine in a frame
    std::atomic<float> inputPeakDb { -120.0f };
    std::atomic<float> outputPeakDb { -120.0f };
    std::atomic<float> glueReductionDb { 0.0f };
    std::atomic<float> limitReductionDb { 0.0f };

    //==================================================================== settings (audio: the processor copies them in before each block)
    Params params;
    Params lastGoodParams; // the last finite value of every setting, which stands in for a non-finite one

    //==================================================================== offline delta tap (the caller's thread)
    // When set (by an offline renderer; the plug-in never does), process() writes into it, per
    // channel and sample, what the resonance cut removed: the signal just before the cut minus the
    // signal just after it (in full quality the input a frame ago minus the resynthesis). It runs
    // deltaTapDelay() samples behind the input.
    float* const* deltaTap = nullptr;
    int deltaTapDelay() const noexcept { return lastLowLatency ? 0 : fftSize; }

    //==================================================================== delta and mix (audio; setup at prepare)
    // The share of the cut's depth in dB that is applied (the mix setting, ramped a hop at a time).
    float cutMix = 1.0f;
    // 0 outputs the processed signal, 1 the delta (the same signal as the tap's, after the output
    // gain, aligned with the output and held under the ceiling); ramps as the bypass does.
    float deltaMix = 0.0f;
    std::vector<float> deltaDelay[2]; // the delta waits for the limiter's look-ahead in full quality
    int deltaWriteIndex = 0;
    bool deltaRunning = false; // the delta was formed for the run before
    int deltaHold = 0;         // samples the fade-in waits while the look-ahead line fills
    bool listensToDelta() const noexcept { return deltaMix > 0.0f || block.deltaTarget > 0.0f; }

    //==================================================================== preparation results (setup)
    bool prepared = false;
    float sampleRate = 48000.0f; // Hz
    int numChannels = 2;         // 1 or 2
    int fftSize = 2048;
    int hopSize = 512;
    int numBins = 1025;
    // The stages' kernels run in their wide form (the same bits, see WideVectors.h)
    // where the CPU has one (prepare sets it; beginBlock hands it to fft); a test
    // may clear it after prepare to run the baseline form.
    bool wideVectors = false;
    // The C library's log10f, as the hop computes it (prepare sets it).
    Log10Variant log10Variant = Log10Variant::standard;

    Fft fft;
    std::vector<float> window;
    float olaGain = 0.5f;               // linear, overlap-add normalisation (a power of two)
    std::vector<float> synthesisWindow; // window * olaGain / fftSize

    //==================================================================== STFT (audio; sized at setup)
    std::vector<float> inputRing[2];
    std::vector<float> outputAccum[2];
    // Each channel's windowed frame and its transform; a stereo full-quality hop
    // transforms both at once, as the real and imaginary parts of index 0.
    FftArray frame[2];
    FftArray spectrumRe[2], spectrumIm[2];
    FftArray resynthesisRe, resynthesisIm; // scratch: an inverse transform (both channels when packed)
    std::vector<float> framePower;         // mean power of each bin over the channels
    std::vector<float> binGains;           // scratch: linear gain of each bin's cut
    int inputWritePos = 0;                 // index into inputRing
    int hopPos = 0;                        // samples into the current hop

    //==================================================================== per-bin analysis (audio; sized at setup), all in dB
    std::vector<float> cutDb;
    std::vector<float> targetCutDb;
    std::vector<float> spectrumDb;
    std::vector<float> referenceDb;
    std::vector<float> peakEnvelopeDb;
    std::vector<float> profileBinDb;
    std::vector<double> envelopePrefix; // running sums of peakEnvelopeDb
    // Per-bin constants of the detector, rebuilt when their setting changes.
    std::vector<int> referenceLo, referenceHi;          // the bins each reference averages
    float referenceRatio = 0.0f;                        // the window ratio they were built for (0: none yet)
    std::vector<float> focusWeights;                    // 0..1
    std::vector<int> peakBins;                          // scratch: the peaks of the spectrum (and 8 spare)
    float focusWeightsLo = 0.0f, focusWeightsHi = 0.0f; // the focus range they were built for (0: none yet)
    int weightedFirst = 1, weightedLast = 0;            // the first and last bin weighted above 0
    int referenceReach = 0;                             // the highest bin their reference windows reach

    //==================================================================== harmonic detection scratch
    std::vector<int> keptPeaks;              // bins of the kept peaks, ascending (and 8 spare)
    std::vector<int> wideLo, wideHi;         // per bin: the bins within 1.75 octaves of it
    int wideWidest = 1;                      // the most bins such a window holds
    std::vector<int> flatnessLo, flatnessHi; // per bin: its flatness window
    float flatnessRatio = 0.0f;              // the window ratio they were built for (0: none yet)
    std::vector<float> rangeMaxTable;        // maxima of the spectrum over windows of 2^j bins
    std::vector<double> binLog2;             // log2 (k)
    std::vector<double> binPower;            // 10^(s/10)
    std::vector<double> spectrumPrefix;      // running sums of s and of its power, for the flatness
    std::vector<double> powerPrefix;
    std::vector<double> peakLevel; // per kept peak: main-lobe level, trend of its neighbours
    std::vector<double> peakTrend;
    std::vector<double> peakMeanDb, peakFlatness; // per relevant peak: its flatness window's mean dB and power
    std::vector<double> peakBin;                  // per kept peak: its bin
    std::vector<std::uint8_t> peakEdge;           // per kept peak: its trend is one-sided
    std::vector<int> relevantPeaks;               // the kept peaks whose excess may pass their threshold
    std::vector<float> lobeDb;                    // the kept peaks' three bins: their levels, their powers
    std::vector<double> lobePower;
    std::vector<float> peakThreshold; // per kept peak: threshold and slope of the blended law
    std::vector<float> peakSlope;
    std::vector<double> peakSums[4]; // running sums over kept peaks of x, v, x^2, x*v

    //==================================================================== learning and profile (audio, except as noted)
    std::array<double, profileBands> learnSum {};
    std::array<double, profileBands> learnCount {};
    // The harmonic detector's pass (sized at setup): per band and note class (the semitone of the
    // local partial spacing), the weighted sum of the partials' excess over their trend and its
    // weight; a histogram of every two-sided partial's excess, in tenths of a dB; each kept
    // peak's frequency. The detector in use when a pass starts chooses its rule.
    static constexpr int noteClasses = 96; // spacings of 27.5 Hz .. 7 kHz
    static constexpr int tiltSteps = 801;  // -40 .. +40 dB
    std::vector<double> partialSum;        // [band * noteClasses + class]
    std::vector<double> partialWeight;     // likewise
    std::vector<double> tiltHistogram;
    std::vector<double> peakFrequency; // Hz, per kept peak
    bool learnHarmonic = false;
    bool partialsHeard = false; // the harmonic pass met an audible kept peak in the focus
    Profile profile {};
    Profile pendingProfile {}; // message thread, under profileMutex
    Profile sharedProfile {};  // both, under profileMutex
    bool hasProfile = false;
    bool pendingProfileReady = false; // both, under profileMutex
    bool learnActive = false;
    bool sharePending = false;
    std::atomic<bool> learnRunning { false }; // message thread sets, audio clears
    std::atomic<int> learnCommand { 0 };      // message thread: 1 start, 2 stop; audio takes it
    std::mutex profileMutex;

    //==================================================================== tone equaliser and density (audio)
    Biquad lowShelf, presencePeak, airShelf;
    float designedLowGain = 0.0f;
    float designedPresenceGain = 0.0f;
    float designedAirGain = 0.0f;
    float designedLowFreq = 0.0f;
    float designedPresenceHz = 0.0f;
    float glueEnvelope = 0.0f;   // linear peak
    float glueMeanSquare = 0.0f; // linear
    float glueAverageReduction = 0.0f;
    float glueCurrentReductionDb = 0.0f;

    //==================================================================== limiter (audio; sized at setup)
    int limiterLookahead = 0;
    int limiterWriteIndex = 0;
    std::vector<float> limiterDelay[2];
    float limiterGain = 1.0f; // linear
    LimiterWindow limiterWindow;
    std::int64_t limiterSampleCounter = 0;

    //==================================================================== latency and mode (audio; setup at prepare)
    int activeLatency = 0;
    int dryWriteIndex = 0;
    int fullLatency = 0;
    std::atomic<int> reportedLatency { 0 }; // read by the processor after each block
    bool lastLowLatency = true;

    //==================================================================== bell bank (audio)
    std::array<BellSlot, maxBells> bells {};
    int bellUpdateCounter = 0; // samples since the last glide step

    //==================================================================== output stage (audio; sized at setup)
    std::vector<float> dryDelay[2];
    float bypassMix = 0.0f;
    float inputMeanSquare = 1e-6f;  // linear power
    float outputMeanSquare = 1e-6f; // linear power
    float levelMatchGain = 1.0f;
    float smoothedInputGain = 1.0f;
    float smoothedOutputGain = 1.0f;
    // Samples the output stage found non-finite and silenced since prepare. Nothing
    // upstream should ever make one, so tests read it to see what the guard hides.
    int silencedNonFinite = 0;

    //==================================================================== per-block scratch (audio)
    BlockValues block;
    float blockInputPeak = 0.0f; // linear
    float blockOutputPeak = 0.0f;
    float blockLimitReduction = 0.0f;
    float blockLowestLimiterGain = 1.0f;

    //==================================================================== per-run scratch
    // process() takes a block in runs; the stages after the analysis work on a run at a time.
    static constexpr int maxRun = 256;
    std::array<float, maxRun> runSignal[2] {};
    std::array<float, maxRun> runDry[2] {};
    std::array<float, maxRun> runInputPower {};           // each sample's input power term
    std::array<float, maxRun> runGain {};                 // the smoothed input gain, then the output gain
    std::array<float, maxRun> runBeforeCut[2] {};         // for the delta
    std::array<float, maxRun> runDelta[2] {};             // what the cut removed from the run
    std::array<float, maxRun> runBands[noiseBands][2] {}; // the noise stage's bands

    //==================================================================== stage steps
    // Called by process(); public so that tests can drive a stage that cannot be
    // isolated through process() (after applying settings through beginBlock()).

    // Block start (Engine.cpp)
    void computeBlockValues();
    void switchMode();
    void holdFiniteSettings();
    void recoverNonFiniteStages();

    // Framing and FFT (EngineFraming.cpp)
    void prepareFraming();
    void clearFraming();
    void restartAnalysis();
    void stftSample (float* x);
    void stftRun (float* const* signal, float* const* beforeCut, int numSamples);
    void runHop();
    void rampCutMix();
    void analyseFrame(); // framePower and spectrumDb of the ring's frame
    void resynthesise();
    bool packsChannels() const noexcept { return ! lastLowLatency && numChannels == 2; }

    // Detection (EngineDetection.cpp)
    void detect();
    void spectralTargetCut();
    CutLimits cutLimits() const;
    bool refreshFocusWeights (const CutLimits& limits); // true when rebuilt
    void smoothCut();

    // Harmonic detection (EngineHarmonic.cpp)
    void prepareHarmonic();
    void harmonicTargetCut();

    // Learning (EngineLearning.cpp)
    void takeLearnCommand();
    void exchangeProfile();
    void accumulateLearning (int bin, float frequencyHz, float excessDb, float thresholdDb, float weight);
    void finishLearning();
    void installLearntProfile(); // the pass's profile in place of the active one, and shared
    void prepareLearning();
    void learnPartials (int numPeaks, const CutLimits& limits); // after the harmonic trend, kept peaks only
    void finishHarmonicLearning (Profile& learnt) const;
    float learntDepthAt (int bin) const; // the profile at the partial of a kept peak
    float withLearntDepth (int bin, float cutDb, float excessDb, const CutLimits& limits) const;

    // Bells (EngineBells.cpp)
    void resetBells();
    void processBells (float* const* signal, int numSamples);

    // Tone stages (EngineTone.cpp)
    void prepareNoise();
    void resetTone();
    void processNoise (float* const* signal, int numSamples);
    void applyNoiseBands (float* const* signal, int numSamples);
    float rampNoiseMix (float mix) const;
    void updateNoiseConversions();
    void processToneEq (float* const* signal, int numSamples);
    void processDensity (float* const* signal, int numSamples);

    // Output stage (EngineOutput.cpp)
    void prepareOutput();
    void clearDelayLines();
    void readInput (float* const* channels, int index, int numSamples);
    void applyInputGain (float* const* signal, int numSamples);
    void advanceOutputGain (int numSamples);
    bool startLimiter (float* gains, int numSamples);
    void matchLevels (const float* outputMeanSquares, const float* inputMeanSquares, float* gains, int numSamples);
    void rampBypass (float* mixes, int numSamples);
    bool rampDelta (float* mixes, int numSamples);
    void finishDelta (const float* outputGain, int numSamples);
    void finishLimiterMeter();
    void processOutput (float* const* signal, const float* const* dry, const float* outputGain, const float* inputPower,
                        float* const* channels, int index, int numSamples);

    // Display and meters (EngineDisplay.cpp)
    void prepareDisplay();
    void updateDisplay();
    void publishMeters (int numSamples);
};

} // namespace kavofr
