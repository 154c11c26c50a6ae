/*
 * Gathers figures while a render runs and boils them down to a report. prepare() sizes and clears
 * the accumulators and must come before any audio or cut is added. addCut() then sums the engine's
 * cut per bin, weighted by time, while addInput() and addOutput() feed two long-term spectra
 * through one shared FFT frame. After the run, findResonances() turns the per-bin sums into a
 * short list of centres, and the JSON and table writers only format that list and the learnt
 * bands.
 */
#include "RenderAnalysis.h"

#include "DspMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace
{
// Compared with differences of log2 frequency: a ratio below about 1.122, so 1000 Hz and 1100 Hz
// count as one peak, 1000 Hz and 1130 Hz as two.
constexpr float sixthOfAnOctave = 1.0f / 6.0f;

// The frequency comes from the interpolated position, whereas index and value are those of the
// highest bin itself, so index can look up other per-bin arrays.
struct Peak
{
    int index = 0;
    float frequencyHz = 0.0f;
    float value = 0.0f;
    std::vector<int> merged; // indices folded into this one
};

// Local maxima of `values` above `floor`, centred by a parabola through their
// neighbours, strongest first; a peak within a sixth of an octave of a stronger
// one is merged into it. `frequencyOf` maps a fractional index to Hz.
std::vector<Peak> mergedPeaks (const std::vector<float>& values, int first, float floor,
                               const std::function<float (float)>& frequencyOf, size_t count)
{
    std::vector<Peak> candidates;
    // Both neighbours are read, so the first and last values can never be peaks.
    for (int k = std::max (1, first); k + 1 < (int) values.size(); ++k)
    {
        const float a = values[(size_t) k - 1], b = values[(size_t) k], c = values[(size_t) k + 1];
        // Strict on the left but not on the right, so a flat top such as 0, 1, 1, 0 is reported
        // once, at its left end.
        if (! (b > a && b >= c && b > floor))
            continue;
        const float curvature = a - 2.0f * b + c;
        // Vertex of the parabola through the three points, in bins from k: 1, 3, 2 gives 0.5 * (1
        // - 2) / -3, about 0.17 towards the higher neighbour.
        const float offset = curvature < 0.0f ? std::clamp (0.5f * (a - c) / curvature, -0.5f, 0.5f) : 0.0f;
        candidates.push_back ({ k, frequencyOf ((float) k + offset), b, {} });
    }
    std::sort (candidates.begin(), candidates.end(), [] (const Peak& x, const Peak& y) { return x.value > y.value; });

    std::vector<Peak> accepted;
    for (const auto& candidate : candidates)
    {
        // Candidates come strongest first, so whatever is already accepted is at least as strong.
        // An accepted peak keeps its own frequency when others are folded into it.
        auto near = std::find_if (accepted.begin(), accepted.end(), [&] (const Peak& p) {
            return std::abs (std::log2 (candidate.frequencyHz / p.frequencyHz)) < sixthOfAnOctave;
        });
        if (near != accepted.end())
            near->merged.push_back (candidate.index);
        else
            accepted.push_back (candidate);
    }
    // Trimmed only after every candidate has been placed, so the peaks that stay have complete
    // merged lists.
    if (accepted.size() > count)
        accepted.resize (count);
    return accepted;
}

} // namespace

void RenderAnalysis::prepare (double rate, int numBins, int fftSize, juce::int64 fileLength)
{
    sampleRate = rate;
    engineFftSize = fftSize;
    length = fileLength;
    depthSum.assign ((size_t) numBins, 0.0);
    cutSeconds.assign ((size_t) numBins, 0.0);
    depthMax.assign ((size_t) numBins, 0.0f);
    removedEnergy.assign ((size_t) numBins, 0.0);
    analysedSeconds = 0.0;
    cuttingSeconds = cutBinSeconds = cutBinDepthSum = 0.0;
    heat.assign ((size_t) heatColumns * heatRows, 0.0f);
    heatCount.assign ((size_t) heatColumns, 0.0f);

    const double binWidth = rate / fftSize;
    // Row edges lie half a row either side of each row's centre, hence one more edge than rows.
    // Row r covers the bins from rowBins[r] up to, but not including, rowBins[r + 1].
    rowBins.resize (heatRows + 1);
    for (int r = 0; r <= heatRows; ++r)
        rowBins[(size_t) r] =
            std::clamp ((int) std::lround (rowFrequency ((float) r - 0.5f) / binWidth), 0, numBins - 1);

    fft.build (spectrumSize);
    // Periodic Hann window (divided by the size, not the size less one), which suits
    // half-overlapping frames and makes its sum exactly half the size, as levelDb() assumes.
    window.resize (spectrumSize);
    for (int i = 0; i < spectrumSize; ++i)
        window[(size_t) i] =
            0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) spectrumSize);
    frame.resize (spectrumSize);
    zeros.assign (spectrumSize, 0.0f);
    spectrumRe.resize (spectrumSize);
    spectrumIm.resize (spectrumSize);
    for (auto* s : { &in, &out })
    {
        *s = {};
        // A real signal's spectrum is complete from DC to Nyquist, which is half the size plus one
        // bins.
        s->power.assign (spectrumSize / 2 + 1, 0.0);
    }
}

void RenderAnalysis::addCut (const kavofr::Engine& engine, juce::int64 position, int numSamples)
{
    // Blocks that start at or past the file's end do not count towards any figure.
    if (position >= length || numSamples <= 0)
        return;
    const double seconds = numSamples / sampleRate;
    const auto& cut = engine.cutDb;
    const float mix = engine.cutMix; // the cut as applied
    float deepest = 0.0f;
    for (size_t k = 0; k < cut.size() && k < depthSum.size(); ++k)
    {
        // The engine's cut is negative in dB; depth is positive. A cut of -6 dB at a mix of 0.5
        // counts as 3 dB.
        const float depth = -cut[k] * mix;
        deepest = std::max (deepest, depth);
        depthSum[k] += depth * seconds;
        depthMax[k] = std::max (depthMax[k], depth);
        if (depth > cutThresholdDb)
        {
            // These totals count bins as well as time: two bins over the threshold for 0.1 s add
            // 0.2 to cutBinSeconds, while cuttingSeconds below grows by 0.1 only.
            cutSeconds[k] += seconds;
            cutBinSeconds += seconds;
            cutBinDepthSum += depth * seconds;
        }
        // The bin's power times the fraction the cut takes away: a depth of 10 dB removes 90 % of
        // it, 3 dB about half. energyCentre() uses this as its weight.
        removedEnergy[k] +=
            std::pow (10.0, engine.spectrumDb[k] / 10.0) * (1.0 - std::pow (10.0, -depth / 10.0)) * seconds;
    }
    analysedSeconds += seconds;
    if (deepest > cutThresholdDb)
        cuttingSeconds += seconds;

    const auto columnOf = [this] (juce::int64 p) {
        return (int) std::min<juce::int64> (heatColumns - 1, p * heatColumns / std::max<juce::int64> (1, length));
    };
    const int lastColumn = columnOf (std::min<juce::int64> (length - 1, position + numSamples - 1));
    // A block that spans several columns is added to each of them, and heatCount records how many
    // blocks a column's sums hold.
    for (int column = columnOf (position); column <= lastColumn; ++column)
    {
        heatCount[(size_t) column] += 1.0f;
        for (int r = 0; r < heatRows; ++r)
        {
            float depth = 0.0f;
            // Low rows can be narrower than a bin, so that both edges are equal; the max still
            // reads one bin. Edges 5 and 5 read bin 5, edges 5 and 8 read bins 5 to 7. The deepest
            // bin stands for the row, so a narrow cut is not averaged away.
            for (int k = rowBins[(size_t) r]; k <= std::max (rowBins[(size_t) r], rowBins[(size_t) r + 1] - 1); ++k)
                depth = std::max (depth, -cut[(size_t) k]);
            heat[(size_t) (column * heatRows + r)] += depth;
        }
    }
}

float RenderAnalysis::meanCutWhileCuttingDb() const
{
    // Mean over bins and time above the threshold: for one block, two bins at 4 dB and 8 dB give 6
    // dB.
    return cutBinSeconds > 0.0 ? (float) (cutBinDepthSum / cutBinSeconds) : 0.0f;
}

float RenderAnalysis::cutTimeShare() const
{
    return analysedSeconds > 0.0 ? (float) (cuttingSeconds / analysedSeconds) : 0.0f;
}

void RenderAnalysis::addInput (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    add (in, buffer, start, numSamples);
}
void RenderAnalysis::addOutput (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    add (out, buffer, start, numSamples);
}

// Peak and RMS take each channel's samples, but the spectrum takes the channels' mean, so content
// in opposite phase cancels there. samples counts per channel, which is why rmsDb() multiplies by
// channels.
void RenderAnalysis::add (LongTermSpectrum& s, const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const int channels = buffer.getNumChannels();
    s.channels = channels;
    for (int i = start; i < start + numSamples; ++i)
    {
        float mid = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const float v = buffer.getSample (c, i);
            mid += v;
            s.peak = std::max (s.peak, (double) std::abs (v));
            s.sumOfSquares += (double) v * v;
        }
        s.pending.push_back (mid / (float) channels);
        // Samples arrive one at a time and transform() drops half a frame, so pending cannot step
        // over the size.
        if ((int) s.pending.size() == spectrumSize)
            transform (s);
    }
    s.samples += numSamples;
}

// Half-overlapping Hann frames of the channels' mean.
void RenderAnalysis::transform (LongTermSpectrum& s)
{
    for (int i = 0; i < spectrumSize; ++i)
        frame[(size_t) i] = s.pending[(size_t) i] * window[(size_t) i];
    fft.forward (frame.data(), zeros.data(), spectrumRe.data(), spectrumIm.data());
    for (size_t k = 0; k < s.power.size(); ++k)
        s.power[k] += std::norm (std::complex<float> (spectrumRe[k], spectrumIm[k]));
    ++s.frames;
    // The second half stays as the start of the next frame.
    s.pending.erase (s.pending.begin(), s.pending.begin() + spectrumSize / 2);
}

// A sine of amplitude A reads A (in dB) at its bin: the Hann window's sum is spectrumSize / 2.
float RenderAnalysis::LongTermSpectrum::levelDb (int bin) const
{
    if (frames == 0)
        return -180.0f;
    const double meanPower = power[(size_t) bin] / frames;
    // A sine splits between positive and negative frequency, so its bin reads A * spectrumSize /
    // 4, which the last term undoes. The 1e-18 keeps the logarithm finite for silence.
    return (float) (10.0 * std::log10 (std::max (1e-18, meanPower)) + 20.0 * std::log10 (4.0 / spectrumSize));
}

float RenderAnalysis::LongTermSpectrum::peakDb() const { return kavofr::toDb ((float) peak); }

float RenderAnalysis::LongTermSpectrum::rmsDb() const
{
    return kavofr::toDb ((float) std::sqrt (sumOfSquares / (double) std::max<juce::int64> (1, samples * channels)));
}

namespace
{
// Where the cut took the most energy within a twelfth of an octave of a peak of its
// depth: a resonance is loudest at its centre, while the cut's depth spreads to one side
// of it where the detector's reference leans.
float energyCentre (const RenderAnalysis& a, float peakHz)
{
    const double binWidth = a.sampleRate / a.engineFftSize;
    double weight = 0.0, weightedLog = 0.0;
    // Bin 0 is left out because its logarithm is not finite.
    for (size_t k = 1; k < a.removedEnergy.size(); ++k)
    {
        const double f = (double) k * binWidth;
        if (std::abs (std::log2 (f / peakHz)) > 1.0 / 12.0)
            continue;
        weight += a.removedEnergy[k];
        // Averaged in log2 frequency, which gives a geometric mean: equal energy at 1000 Hz and
        // 1050 Hz centres at about 1025 Hz.
        weightedLog += a.removedEnergy[k] * std::log2 (f);
    }
    return weight > 0.0 ? (float) std::exp2 (weightedLog / weight) : peakHz;
}
} // namespace

// Ranks resonances by depth averaged over the whole analysis, so a shallow cut that lasts can come
// before a deep one that is brief.
std::vector<Resonance> findResonances (const RenderAnalysis& a, size_t count)
{
    if (a.analysedSeconds <= 0.0)
        return {};
    std::vector<float> meanDepth (a.depthSum.size());
    for (size_t k = 0; k < meanDepth.size(); ++k)
        meanDepth[k] = (float) (a.depthSum[k] / a.analysedSeconds);

    const float binWidth = (float) a.sampleRate / (float) a.engineFftSize;
    // Skips bins below 20 Hz: at 48 kHz with an FFT of 4096 a bin is 11.7 Hz wide, so the search
    // starts at bin 2.
    const int first = (int) std::ceil (20.0f / binWidth);
    std::vector<Resonance> found;
    // Asks for every peak, not just count, because the second merge below can use some up.
    for (const auto& peak : mergedPeaks (
             meanDepth, first, 0.05f, [binWidth] (float k) { return k * binWidth; }, meanDepth.size()))
    {
        const auto k = (size_t) peak.index;
        Resonance r;
        r.frequencyHz = energyCentre (a, peak.frequencyHz);
        // Divided by the time this bin was cut, not the whole run: 6 dB for 1 s out of 10 reads 6
        // dB, not 0.6. A bin that never passed the threshold has no such time and keeps its
        // overall mean.
        r.meanCutDb = a.cutSeconds[k] > 0.0 ? (float) (a.depthSum[k] / a.cutSeconds[k]) : meanDepth[k];
        r.largestCutDb = a.depthMax[k];
        for (int m : peak.merged)
            r.largestCutDb = std::max (r.largestCutDb, a.depthMax[(size_t) m]);
        r.share = (float) (a.cutSeconds[k] / a.analysedSeconds);

        // The centres moved: merge again, into the stronger one found first.
        auto near = std::find_if (found.begin(), found.end(), [&] (const Resonance& f) {
            return std::abs (std::log2 (r.frequencyHz / f.frequencyHz)) < sixthOfAnOctave;
        });
        // Checked before the count, so a late peak still raises a neighbour's largest cut when the
        // list is full. The stronger one's centre, mean and share stay as they are.
        if (near != found.end())
            near->largestCutDb = std::max (near->largestCutDb, r.largestCutDb);
        else if (found.size() < count)
            found.push_back (r);
    }
    return found;
}

std::vector<ProfileBand> strongestBands (const kavofr::Profile& profile, size_t count)
{
    const std::vector<float> values (profile.begin(), profile.end());
    std::vector<ProfileBand> bands;
    // Bands are spaced evenly in log frequency from 20 Hz to 20 kHz; the half puts b at the middle
    // of its band, and b may be fractional.
    const auto centre = [] (float b) { return 20.0f * std::pow (1000.0f, (b + 0.5f) / (float) kavofr::profileBands); };
    for (const auto& peak : mergedPeaks (values, 0, 0.05f, centre, count))
        bands.push_back ({ peak.frequencyHz, peak.value });
    return bands;
}

namespace
{
// A number with `decimals` places, as a JSON value: written from its decimal rounding, so
// that 878.3 is "878.3", not the double nearest to it in full ("878.3000000000001").
std::string jsonNumber (double value, int decimals)
{
    // JSON has no notation for infinity or NaN.
    if (! std::isfinite (value))
        return "null";
    char text[64];
    // to_chars ignores the locale, so the decimal point is never a comma. It writes no terminating
    // zero, hence the string is built from the end pointer.
    const auto written = std::to_chars (text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string (text, written.ptr);
}

// One object per line: { "name": value, ... }.
std::string jsonObject (const std::vector<std::pair<const char*, std::string>>& members)
{
    // Values must already be JSON text and names are written unescaped, so names have to be plain
    // literals as in the calls below.
    std::string text = "{ ";
    for (size_t i = 0; i < members.size(); ++i)
        text += std::string (i > 0 ? ", " : "") + "\"" + members[i].first + "\": " + members[i].second;
    return text + " }";
}

std::string jsonArray (const std::vector<std::string>& objects)
{
    if (objects.empty())
        return "[]";
    std::string text = "[\n";
    for (size_t i = 0; i < objects.size(); ++i)
        text += "    " + objects[i] + (i + 1 < objects.size() ? ",\n" : "\n");
    return text + "  ]";
}
} // namespace

// Frequencies to 0.1 Hz, dB figures to 0.01 dB, time shares to 0.001.
std::string resonancesJson (const std::string& input, const std::vector<Resonance>& resonances,
                            const std::vector<ProfileBand>* learnt)
{
    std::vector<std::string> list;
    for (const auto& r : resonances)
        list.push_back (jsonObject ({ { "frequencyHz", jsonNumber (r.frequencyHz, 1) },
                                      { "meanCutDb", jsonNumber (r.meanCutDb, 2) },
                                      { "largestCutDb", jsonNumber (r.largestCutDb, 2) },
                                      { "timeShare", jsonNumber (r.share, 3) } }));
    // The input name goes through JUCE's JSON writer for its quotes and escapes, since a path may
    // contain a quote or a backslash.
    std::string text = "{\n  \"input\": " + juce::JSON::toString (juce::var (juce::String (input))).toStdString()
                       + ",\n  \"resonances\": " + jsonArray (list);
    // A null pointer leaves the key out, while an empty list is written as [].
    if (learnt != nullptr)
    {
        std::vector<std::string> bands;
        for (const auto& b : *learnt)
            bands.push_back (jsonObject (
                { { "frequencyHz", jsonNumber (b.frequencyHz, 1) }, { "depthDb", jsonNumber (b.depthDb, 2) } }));
        text += ",\n  \"learntProfile\": " + jsonArray (bands);
    }
    return text + "\n}\n";
}

std::string resonanceTable (const std::vector<Resonance>& resonances, const std::vector<ProfileBand>* learnt)
{
    // Every cell is padded to ten characters to line up with the heading; 1234 Hz becomes "1.23
    // kHz".
    auto hz = [] (float f) {
        return (f >= 1000.0f ? juce::String (f / 1000.0f, 2) + " kHz" : juce::String (juce::roundToInt (f)) + " Hz")
            .paddedLeft (' ', 10);
    };
    auto db = [] (float d) { return (juce::String (d, 1) + " dB").paddedLeft (' ', 10); };
    juce::String text = resonances.empty() ? "no resonance was cut\n" : "    centre  mean cut   largest  time cut\n";
    for (const auto& r : resonances)
        text << hz (r.frequencyHz) << db (r.meanCutDb) << db (r.largestCutDb)
             << (juce::String (juce::roundToInt (100.0f * r.share)) + " %").paddedLeft (' ', 10) << "\n";
    if (learnt != nullptr && learnt->empty())
        text << "learnt profile: no band was learnt\n";
    else if (learnt != nullptr)
    {
        text << "learnt profile, strongest bands:\n";
        for (const auto& b : *learnt)
            text << hz (b.frequencyHz) << db (b.depthDb) << "\n";
    }
    return text.toStdString();
}
