// Profile learning and the hand-over of profiles between threads.
#include "Engine.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kavofr
{

namespace
{
constexpr float profileCeilingDb = 12.0f;
constexpr float learntScale = 1.5f;

// The harmonic rule's constants.
constexpr double trendReach = 3.363585661014858; // 2^1.75: the harmonic trend's widest window
constexpr double lowestNoteHz = 27.5;            // note class 0
constexpr double tiltStepDb = 0.1;
constexpr double evidenceWeight = 10.0; // the least weight of a note's evidence in a band
constexpr int leastNotes = 3;
constexpr double learntFromDb = 4.0; // the notes' median excess a band needs
constexpr double supportDb = 2.0;    // a note supports a band from this excess; the depth starts there
constexpr double deepestLearntDb = 6.0;

// Frequency of the partial at kept peak k: the vertex of the parabola through the dB
// spectrum at k - 1, k, k + 1 (at most half a bin away).
double partialFrequency (const float* s, int k, double binHz)
{
    const double below = s[k - 1], here = s[k], above = s[k + 1];
    const double curvature = below - 2.0 * here + above;
    const double offset = curvature < 0.0 ? std::clamp (0.5 * (below - above) / curvature, -0.5, 0.5) : 0.0;
    return ((double) k + offset) * binHz;
}

// Median of values[0 .. count - 1] (count > 0), the mean of the middle two for an even
// count; reorders the values.
double medianOf (double* values, int count)
{
    const int half = count / 2;
    std::nth_element (values, values + half, values + count);
    const double upper = values[half];
    if (count % 2 != 0)
        return upper;
    return 0.5 * (*std::max_element (values, values + half) + upper);
}

int nearestBand (float frequencyHz)
{
    const long b = std::lround (bandPosition (frequencyHz)); // halves away from zero
    return (int) std::clamp (b, 0L, (long) profileBands - 1);
}
} // namespace

bool profileIsPresent (const Profile& profile)
{
    return std::any_of (profile.begin(), profile.end(), [] (float band) { return band > 0.05f; });
}

void Engine::takeLearnCommand()
{
    const int command = learnCommand.exchange (0);
    if (command == 1)
    {
        learnSum.fill (0.0);
        learnCount.fill (0.0);
        learnHarmonic = params.detector == Detector::harmonic;
        if (learnHarmonic)
        {
            std::fill (partialSum.begin(), partialSum.end(), 0.0);
            std::fill (partialWeight.begin(), partialWeight.end(), 0.0);
            std::fill (tiltHistogram.begin(), tiltHistogram.end(), 0.0);
            partialsHeard = false;
        }
        learnActive = true;
    }
    else if (command == 2)
    {
        if (learnActive)
            finishLearning();
        else
            learnRunning.store (false); // a stop that replaced an untaken start: nothing to finish
    }
}

void Engine::exchangeProfile()
{
    std::unique_lock<std::mutex> lock (profileMutex, std::try_to_lock);
    if (! lock.owns_lock())
        return; // retried on the next block

    // Adopt before publishing: a profile handed in is newer than a learnt one finished
    // in this or an earlier block, and sharedProfile must end up equal to the profile in use.
    if (pendingProfileReady)
    {
        profile = pendingProfile;
        pendingProfileReady = false;
        hasProfile = profileIsPresent (profile);
        mapProfileToBins();
        sharePending = true;
    }
    if (sharePending)
    {
        sharedProfile = profile;
        sharePending = false;
    }
}

void Engine::accumulateLearning (int, float frequencyHz, float excessDb, float thresholdDb, float weight)
{
    if (! learnActive || weight <= 0.0f || frequencyHz < 20.0f || frequencyHz > 20000.0f)
        return;

    const auto b = (size_t) nearestBand (frequencyHz);
    learnSum[b] += (double) std::max (excessDb - 0.5f * thresholdDb, 0.0f) * (double) weight;
    learnCount[b] += 1.0;
}

// The harmonic pass's storage, sized for the bins; a pass running on keeps its rule.
void Engine::prepareLearning()
{
    const auto cells = (size_t) profileBands * (size_t) noteClasses;
    partialSum.assign (cells, 0.0);
    partialWeight.assign (cells, 0.0);
    tiltHistogram.assign ((size_t) tiltSteps, 0.0);
    peakFrequency.assign ((size_t) numBins, 0.0);
}

// Per two-sided kept peak in the focus: its excess over the trend enters the tilt histogram,
// and, unless it is its note's fundamental, the cell of its band and of its note, the
// semitone of the local partial spacing.
void Engine::learnPartials (int n, const CutLimits& limits)
{
    if (! learnHarmonic)
        return;
    const float* s = spectrumDb.data();
    const int* peaks = keptPeaks.data();
    const float* weights = focusWeights.data();
    for (int i = 0; i < n && ! partialsHeard; ++i)
        partialsHeard = s[peaks[i]] > limits.floorDb && s[peaks[i]] > -90.0f && weights[peaks[i]] > 0.0f;
    if (n < 3)
        return; // the lowest and highest kept peaks are one-sided
    double* f = peakFrequency.data();
    for (int i = 0; i < n; ++i)
        f[i] = partialFrequency (s, peaks[i], (double) limits.binHz);

    for (int i = 1; i + 1 < n; ++i)
    {
        const int k = peaks[i];
        const float w = weights[k];
        const bool audible = s[k] > limits.floorDb && s[k] > -90.0f;
        if (! audible || ! (w > 0.0f) || f[i] < 20.0 || f[i] > 20000.0)
            continue;
        const double p = (double) k;
        if ((double) peaks[i - 1] < p / trendReach || (double) peaks[i + 1] > p * trendReach)
            continue; // neighbours on one side only

        const double excess = peakLevel[(size_t) i] - peakTrend[(size_t) i];
        const long step = std::lround (std::clamp (excess / tiltStepDb, -400.0, 400.0)) + tiltSteps / 2;
        tiltHistogram[(size_t) step] += (double) w;

        double gaps[6] {};
        int count = 0;
        for (int j = std::max (0, i - 3); j <= std::min (n - 2, i + 2); ++j)
            gaps[count++] = f[j + 1] - f[j];
        const double spacing = medianOf (gaps, count);
        if (! (spacing > 0.0))
            continue;
        const long note = std::lround (12.0 * std::log2 (spacing / lowestNoteHz));
        if (std::lround (f[i] / (lowestNoteHz * std::exp2 ((double) note / 12.0))) < 2)
            continue; // a note's fundamental is never learnt
        const auto cell = (size_t) nearestBand ((float) f[i]) * (size_t) noteClasses
                          + (size_t) std::clamp (note, 0L, (long) noteClasses - 1);
        partialSum[cell] += (double) w * excess;
        partialWeight[cell] += (double) w;
    }
}

// A band is learnt where at least three notes, each with enough evidence in the band and
// the bands pooled with it (at least a bin's width), stand above the instrument's typical
// peak excess by a median of 4 dB; the depth is what they agree on beyond 2 dB, at most
// 1 dB per supporting note beyond two and 6 dB in all.
void Engine::finishHarmonicLearning (Profile& learnt) const
{
    learnt.fill (0.0f);
    double total = 0.0;
    for (double h : tiltHistogram)
        total += h;
    if (! (total > 0.0))
        return;
    int middle = 0;
    for (double below = tiltHistogram[0]; below < 0.5 * total && middle + 1 < tiltSteps;)
        below += tiltHistogram[(size_t) ++middle];
    const double tilt = (double) (middle - tiltSteps / 2) * tiltStepDb;

    const double binHz = (double) sampleRate / (double) fftSize;
    const auto edgeHz = [] (int b) { return 20.0 * std::pow (1000.0, (double) b / (double) profileBands); };
    // The classes each band has weight in, as bits, classWords words a band.
    constexpr int classWords = (noteClasses + 63) / 64;
    std::array<std::uint64_t, (size_t) profileBands * classWords> classesOf {};
    for (size_t band = 0; band < (size_t) profileBands; ++band)
    {
        const double* weight = partialWeight.data() + band * noteClasses;
        for (int word = 0; word < classWords; ++word)
        {
            std::uint64_t bits = 0;
            for (int q = 64 * word; q < std::min (noteClasses, 64 * word + 64); ++q)
                bits |= (std::uint64_t) (weight[q] != 0.0) << (q - 64 * word);
            classesOf[band * classWords + (size_t) word] = bits;
        }
    }

    std::array<double, noteClasses> values {};
    for (int b = 0; b < profileBands; ++b)
    {
        const int reach = std::max (1, (int) std::ceil (0.5 * binHz / (edgeHz (b + 1) - edgeHz (b))));
        const int first = std::max (0, b - reach), last = std::min (profileBands - 1, b + reach);
        // Only the classes that have weight in a pooled band can reach the evidence; the
        // others' sums stay +0. Each sum takes the pooled bands in turn.
        std::uint64_t heard[classWords] {};
        for (int pooled = first; pooled <= last; ++pooled)
            for (int word = 0; word < classWords; ++word)
                heard[word] |= classesOf[(size_t) pooled * classWords + (size_t) word];
        int count = 0;
        for (int word = 0; word < classWords; ++word)
            for (std::uint64_t bits = heard[word]; bits != 0; bits &= bits - 1)
            {
                const auto q = (size_t) (64 * word + std::countr_zero (bits));
                double sum = 0.0, weight = 0.0;
                for (int pooled = first; pooled <= last; ++pooled)
                {
                    sum += partialSum[(size_t) pooled * noteClasses + q];
                    weight += partialWeight[(size_t) pooled * noteClasses + q];
                }
                if (weight >= evidenceWeight)
                    values[(size_t) count++] = sum / weight - tilt;
            }
        if (count < leastNotes)
            continue;
        const int supporting =
            (int) std::count_if (values.begin(), values.begin() + count, [] (double v) { return v >= supportDb; });
        const double median = medianOf (values.data(), count);
        if (median < learntFromDb)
            continue;
        const double most = std::min (deepestLearntDb, (double) std::max (0, supporting - 2));
        learnt[(size_t) b] = (float) std::clamp (median - supportDb, 0.0, most);
    }
}

float Engine::learntDepthAt (int bin) const
{
    return profileAt (profile, (float) partialFrequency (spectrumDb.data(), bin, (double) sampleRate / fftSize));
}

// A kept peak's cut with the learnt depth added beyond maxCut, taking the partial no lower
// than its neighbours' trend unless the learnt depth alone is deeper.
float Engine::withLearntDepth (int bin, float cutDb, float excessDb, const CutLimits& limits) const
{
    const float w = focusWeights[(size_t) bin];
    const float level = spectrumDb[(size_t) bin];
    if (! (level > limits.floorDb && level > -90.0f && w > 0.0f && limits.maxCut > 0.0f))
        return cutDb;
    const float learnt = 0.9f * limits.profileWeight * learntDepthAt (bin);
    if (! (learnt > 0.0f))
        return cutDb;
    return std::max (cutDb, std::min (cutDb + w * learnt, w * std::max (excessDb, learnt)));
}

void Engine::finishLearning()
{
    learnActive = false;

    const bool heard =
        learnHarmonic ? partialsHeard
                      : std::any_of (learnCount.begin(), learnCount.end(), [] (double count) { return count > 0.0; });
    // A pass that heard nothing says nothing about the instrument: the profile in use stays.
    if (heard)
        installLearntProfile();

    learnHeard.store (heard);
    learnRunning.store (false);
    profileChanged.store (true);
}

void Engine::installLearntProfile()
{
    if (learnHarmonic)
        finishHarmonicLearning (profile);
    else
    {
        Profile mean {};
        for (size_t b = 0; b < mean.size(); ++b)
            mean[b] = learnCount[b] > 0.0 ? (float) (learnSum[b] / learnCount[b]) : 0.0f;

        // 3-tap smoothing across bands; the end bands stand in for their missing neighbour.
        for (size_t b = 0; b < mean.size(); ++b)
        {
            const float below = mean[b == 0 ? 0 : b - 1];
            const float above = mean[std::min (b + 1, mean.size() - 1)];
            profile[b] = std::min (profileCeilingDb, (below + 2.0f * mean[b] + above) * 0.25f * learntScale);
        }
    }

    hasProfile = profileIsPresent (profile);
    mapProfileToBins();

    if (profileMutex.try_lock())
    {
        sharedProfile = profile;
        sharePending = false;
        profileMutex.unlock();
    }
    else
    {
        sharePending = true;
    }
}

} // namespace kavofr
