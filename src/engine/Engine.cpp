#include "Engine.h"
#include "RunLoops.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

namespace
{
constexpr float ln1000 = 6.9077554f;

int frameSizeFor (float sr)
{
    if (sr <= 50000.0f)
        return 2048;
    if (sr <= 100000.0f)
        return 4096;
    return 8192;
}

template <typename... Values>
bool allFinite (Values... values)
{
    return (std::isfinite (values) && ...);
}

bool rangeFinite (const float* values, size_t count)
{
    bool finite = true;
    for (size_t i = 0; i < count; ++i)
        finite &= std::isfinite (values[i]);
    return finite;
}

template <typename Filter>
bool statesFinite (const Filter& f)
{
    return allFinite (f.s1[0], f.s1[1], f.s2[0], f.s2[1]);
}
} // namespace

float bandPosition (float frequencyHz)
{
    return 256.0f * std::log (std::min (frequencyHz, 20000.0f) / 20.0f) / ln1000 - 0.5f;
}

void Engine::prepare (double hostSampleRate, int numOutputChannels)
{
    lastGoodParams = Params {};
    holdFiniteSettings();
    sampleRate = (float) hostSampleRate;
    numChannels = numOutputChannels < 2 ? 1 : 2;
    wideVectors = cpuHasWideVectors();
    log10Variant = libraryLog10Variant();

    fftSize = frameSizeFor (sampleRate);
    hopSize = fftSize / 4;
    numBins = fftSize / 2 + 1;

    prepareFraming();

    cutDb.assign ((size_t) numBins, 0.0f);
    targetCutDb.assign ((size_t) numBins, 0.0f);
    spectrumDb.assign ((size_t) numBins, -120.0f);
    referenceDb.assign ((size_t) numBins, -120.0f);
    peakEnvelopeDb.assign ((size_t) numBins, -120.0f);
    envelopePrefix.assign ((size_t) numBins + 1, 0.0);
    referenceLo.assign ((size_t) numBins, 0);
    referenceHi.assign ((size_t) numBins, 0);
    referenceRatio = 0.0f;
    focusWeights.assign ((size_t) numBins, 0.0f);
    peakBins.assign ((size_t) numBins + 8, 0);
    prepareDisplay();
    focusWeightsLo = focusWeightsHi = 0.0f;
    prepareHarmonic();
    learnSum.fill (0.0);
    learnCount.fill (0.0);
    prepareLearning();
    profileBinDb.assign ((size_t) numBins, 0.0f);
    mapProfileToBins();

    resetTone();
    prepareOutput();

    lastLowLatency = params.lowLatency;
    activeLatency = lastLowLatency ? 0 : fullLatency;
    reportedLatency.store (activeLatency);

    resetBells();
    prepareNoise();

    dryWriteIndex = 0;
    bypassMix = params.bypass ? 1.0f : 0.0f;
    deltaMix = params.delta ? 1.0f : 0.0f;
    deltaRunning = false;
    deltaHold = 0;
    cutMix = clamp01 (params.mix);
    inputMeanSquare = outputMeanSquare = 1e-6f;
    levelMatchGain = smoothedInputGain = smoothedOutputGain = 1.0f;
    silencedNonFinite = 0;

    updateFilters (true);
    prepared = true;
}

void Engine::mapProfileToBins()
{
    for (int k = 0; k < numBins; ++k)
        profileBinDb[(size_t) k] = profileAt (profile, (float) k * sampleRate / (float) fftSize);
}

float profileAt (const Profile& profile, float frequencyHz)
{
    if (! (frequencyHz >= 20.0f))
        return 0.0f;
    const float x = bandPosition (frequencyHz);
    const int i = std::max (0, (int) std::floor (x));
    const int lo = std::min (i, 255);
    const int hi = std::min (i, 254) + 1;
    const float t = std::clamp (x - (float) lo, 0.0f, 1.0f);
    return (1.0f - t) * profile[(size_t) lo] + t * profile[(size_t) hi];
}

void Engine::computeBlockValues()
{
    const float sr = sampleRate;
    BlockValues& b = block;
    b.bypassTarget = params.bypass ? 1.0f : 0.0f;
    b.deltaTarget = params.delta ? 1.0f : 0.0f;
    b.liftAmount = clamp01 (params.lift);
    b.ceilingLinear = fromDb (std::min (0.0f, params.ceiling));
    b.gainSmoothing = onePoleCoefficient (0.03f, sr);
    b.densityAmount = params.density * b.liftAmount;
    b.densityMeanSquareCoeff = onePoleCoefficient (1.5f, sr);
    b.limiterRelease = onePoleCoefficient (0.08f, sr);
    b.powerSmoothing = onePoleCoefficient (0.4f, sr);
    b.bypassStep = 1.0f / (0.02f * sr);
    b.densityAttackExponent = -1.0f / (0.0008f * sr);
    b.densityReleaseExponent = -1.0f / (0.12f * sr);
    b.densityAttackCoeff = std::exp (b.densityAttackExponent);
    b.densityReleaseCoeff = std::exp (b.densityReleaseExponent);
    const float d = clamp01 (b.densityAmount);
    b.densityRatio = 1.0f + 1.5f * d;
    b.densityMaxReductionDb = 6.0f * d + 2.0f;
    b.densitySaturationMix = 0.6f * d;
    b.outputGainTarget = fromDb (params.output);
    b.inputGainTarget = fromDb (params.inputTrim + params.gain * b.liftAmount);
}

void Engine::holdFiniteSettings()
{
    for (const auto& setting : floatSettings)
    {
        float& value = params.*setting.field;
        if (std::isfinite (value))
            lastGoodParams.*setting.field = value;
        else
            value = lastGoodParams.*setting.field;
    }
}

// A stage whose state has gone non-finite (from input so loud that its squares
// overflow, say) would stay so for good; it starts again from silence instead.
// The delay lines only ever hold finite samples, and the analysis checks its
// own frames every hop.
void Engine::recoverNonFiniteStages()
{
    bool noiseFinite =
        rangeFinite (bandEnvelope.data(), bandEnvelope.size()) && rangeFinite (bandGain.data(), bandGain.size());
    for (const auto& section : crossover)
        noiseFinite &= statesFinite (section);
    if (! noiseFinite)
    {
        noiseIdle = 1; // the noise stage restarts its states when it next runs
        noiseMix = 0.0f;
    }

    bool bellsFinite = true;
    for (const auto& slot : bells)
        bellsFinite &= statesFinite (slot)
                       && allFinite (slot.design.value.b0, slot.design.value.b1, slot.design.value.b2,
                                     slot.design.value.a1, slot.design.value.a2, slot.curGainDb);
    if (! bellsFinite)
        resetBells();

    if (! (statesFinite (lowShelf) && statesFinite (presencePeak) && statesFinite (airShelf)
           && allFinite (glueEnvelope, glueMeanSquare, glueAverageReduction)))
        resetTone();

    if (! allFinite (smoothedInputGain, smoothedOutputGain))
        smoothedInputGain = smoothedOutputGain = 1.0f;
    if (! std::isfinite (limiterGain))
        limiterGain = 1.0f;
    if (! allFinite (inputMeanSquare, outputMeanSquare, levelMatchGain))
    {
        inputMeanSquare = outputMeanSquare = 1e-6f;
        levelMatchGain = 1.0f;
    }
    if (! std::isfinite (bypassMix))
        bypassMix = block.bypassTarget;
}

void Engine::switchMode()
{
    lastLowLatency = params.lowLatency;
    activeLatency = lastLowLatency ? 0 : fullLatency;
    reportedLatency.store (activeLatency);

    clearFraming();
    clearDelayLines();
    resetBells();
}

void Engine::beginBlock()
{
    fft.wideVectors = wideVectors;
    holdFiniteSettings();
    takeLearnCommand();
    exchangeProfile();

    updateFilters (false);
    noiseAmount = clamp01 (params.noise);
    noiseThreshold = params.noiseThresh;

    if (params.lowLatency != lastLowLatency)
        switchMode();

    computeBlockValues();
    blockInputPeak = blockOutputPeak = blockLimitReduction = 0.0f;
    blockLowestLimiterGain = 1.0f;
}

// The input ring and, in full quality, the overlap-add output for a run: the
// samples up to the one that completes a hop move as whole pieces, that one goes
// through stftSample. beforeCut (when given) receives what the delta tap
// subtracts from: the sample itself, or in full quality the oldest one, about to go.
void Engine::stftRun (float* const* signal, float* const* beforeCut, int numSamples)
{
    for (int j = 0; j < numSamples;)
    {
        const int piece = std::min (numSamples - j, hopSize - 1 - hopPos);
        for (int c = 0; c < numChannels; ++c)
        {
            float* x = signal[c] + j;
            if (beforeCut != nullptr)
            {
                if (lastLowLatency)
                    std::copy_n (x, piece, beforeCut[c] + j);
                else
                    runloops::copyFromRing (inputRing[c], inputWritePos, beforeCut[c] + j, piece);
            }
            runloops::copyToRing (inputRing[c], inputWritePos, x, piece);
            if (! lastLowLatency)
                std::copy_n (outputAccum[c].data() + hopPos, piece, x);
        }
        inputWritePos = runloops::advanceRing (inputWritePos, piece, fftSize);
        hopPos += piece;
        j += piece;

        if (j < numSamples)
        {
            float x[2] = { signal[0][j], signal[1][j] };
            if (beforeCut != nullptr)
                for (int c = 0; c < numChannels; ++c)
                    beforeCut[c][j] = lastLowLatency ? x[c] : inputRing[c][(size_t) inputWritePos];
            stftSample (x);
            for (int c = 0; c < numChannels; ++c)
                signal[c][j] = x[c];
            ++j;
        }
    }
}

void Engine::process (float* const* channels, int numSamples)
{
    if (! prepared)
        return;

    // A block without a second channel runs as one channel, whatever was prepared.
    const int preparedChannels = numChannels;
    if (channels[1] == nullptr)
        numChannels = 1;

    beginBlock();

    for (int i = 0; i < numSamples;)
    {
        // The sample that completes a hop opens a run, so that the bells of the samples
        // before it have run before the picker moves them.
        const int untilHop = hopSize - hopPos;
        const int n = std::min ({ numSamples - i, maxRun, untilHop == 1 ? hopSize : untilHop - 1 });
        float* signal[2] = { runSignal[0].data(), runSignal[1].data() };
        readInput (channels, i, n);
        processNoise (signal, n);
        applyInputGain (signal, n);

        // The delta is formed only while the tap is set or the output fades to or from it.
        const bool listening = listensToDelta();
        const bool formsDelta = listening || deltaTap != nullptr;
        float* beforeCut[2] = { runBeforeCut[0].data(), runBeforeCut[1].data() };
        stftRun (signal, formsDelta ? beforeCut : nullptr, n);

        if (lastLowLatency)
            processBells (signal, n);
        // Near the largest float both sides may overflow (infinity minus infinity is NaN):
        // such a delta sample is silence, as the output's are.
        if (formsDelta)
            for (int c = 0; c < numChannels; ++c)
            {
                int silenced = 0;
                for (int j = 0; j < n; ++j)
                    runDelta[c][(size_t) j] =
                        runloops::finiteOrSilence (runBeforeCut[c][(size_t) j] - runSignal[c][(size_t) j], silenced);
            }
        if (deltaTap != nullptr)
            for (int c = 0; c < numChannels; ++c)
                std::copy_n (runDelta[c].data(), n, deltaTap[c] + i);
        if (listening && ! deltaRunning)
        {
            // The delta's look-ahead line starts from silence; in full quality the fade-in waits
            // until it holds the delta, so that it fades in what it will go on to play.
            for (auto& line : deltaDelay)
                std::fill (line.begin(), line.end(), 0.0f);
            deltaHold = lastLowLatency ? 0 : limiterLookahead;
        }
        deltaRunning = listening;
        processToneEq (signal, n);
        processDensity (signal, n);

        advanceOutputGain (n);
        const float* dry[2] = { runDry[0].data(), runDry[1].data() };
        processOutput (signal, dry, runGain.data(), runInputPower.data(), channels, i, n);
        i += n;
    }
    finishLimiterMeter();
    recoverNonFiniteStages();

    publishMeters (numSamples);
    numChannels = preparedChannels;
}

} // namespace kavofr
