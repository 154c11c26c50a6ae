// Bus layouts by the VST3 host the wrapper names: a host that keeps feeding the buses it
// was first shown is held to them; any other host may move the processor to mono.
#include "CaseNames.h"
#include "NamedVst3Host.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace
{

// A context that offers no host application at all.
class Anonymous : public Steinberg::FUnknown
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

struct HostCase
{
    const char* hostName; // null: the wrapper hands over a context without a host application
    bool monoAccepted;
};

void PrintTo (const HostCase& c, std::ostream* os)
{
    *os << (c.hostName != nullptr ? c.hostName : "no host application");
}

class LayoutsByHost : public ::testing::TestWithParam<HostCase>
{
};

TEST_P (LayoutsByHost, MonoOnlyWhereTheHostFeedsWhatItAsksFor)
{
    const auto& c = GetParam();
    SednaProcessor processor;
    NamedHost named (c.hostName != nullptr ? c.hostName : "");
    Anonymous anonymous;
    processor.setIHostApplication (c.hostName != nullptr ? static_cast<Steinberg::FUnknown*> (&named) : &anonymous);
    EXPECT_EQ (named.references, 1) << "the host application is released after the question";

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())), c.monoAccepted);
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));

    // What the wrapper does with the host's arrangement for a mono track with strict I/O
    // (stereo in, mono out), which the processor refuses: it moves to the next best layout.
    auto nextBest = processor.getBusesLayout();
    processor.getBus (false, 0)->isLayoutSupported (Set::mono(), &nextBest);
    EXPECT_EQ (nextBest.getMainOutputChannelSet(), c.monoAccepted ? Set::mono() : Set::stereo());
    EXPECT_EQ (nextBest.getMainInputChannelSet(), nextBest.getMainOutputChannelSet());
}

INSTANTIATE_TEST_SUITE_P (Hosts, LayoutsByHost,
                          ::testing::Values (HostCase { "Ardour", false }, HostCase { "JUCE VST3 Host", true },
                                             HostCase { "REAPER", true }, HostCase { nullptr, true }),
                          testnames::Printed());

// Without a VST3 wrapper (LV2, the stand-alone application, the renderer) mono is open.
TEST (LayoutsByHost, MonoAcceptedWhenNoVst3HostSpoke)
{
    SednaProcessor processor;
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    processor.setIHostApplication (nullptr);
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
}

// What the VST3 wrapper does when the host sets its bus arrangements: the request itself,
// or when refused the next best layout, bus by bus from the last, as the wrapper moves there.
void hostAsks (SednaProcessor& processor, const Set& in, const Set& out)
{
    const auto requested = layout (in, out);
    if (processor.checkBusesLayoutSupported (requested))
    {
        processor.setBusesLayoutWithoutEnabling (requested);
        return;
    }
    auto nextBest = processor.getBusesLayout();
    for (const bool isInput : { true, false })
        processor.getBus (isInput, 0)->isLayoutSupported (requested.getChannelSet (isInput, 0), &nextBest);
    processor.setBusesLayoutWithoutEnabling (nextBest);
}

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void prepare (SednaProcessor& processor, bool lowLatency)
{
    auto* mode = processor.apvts.getParameter ("lowLatency");
    mode->setValueNotifyingHost (lowLatency ? 1.0f : 0.0f);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

// The processor's output channels for its input channels, block by block, in a buffer of as
// many channels as given.
std::vector<std::vector<float>> play (SednaProcessor& processor, const std::vector<std::vector<float>>& in)
{
    const int channels = (int) in.size();
    std::vector<std::vector<float>> out ((size_t) channels);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + blockSize <= in[0].size(); start += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, in[(size_t) c].data() + start, blockSize);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c),
                                    buffer.getReadPointer (c) + blockSize);
    }
    return out;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

// A track as Ardour builds it: the arrangements it asks for, one prepare after each set, and
// what it then passes on the plug-in's two inputs.
struct ArdourTrack
{
    const char* name;
    std::vector<std::pair<Set, Set>> asked; // before each prepare, in order
    bool secondInputSilent;                 // else the track's channel on both inputs
    bool soundsAsMono;                      // else as a stereo instance given the same two channels
    bool lowLatency;
};

void PrintTo (const ArdourTrack& t, std::ostream* os) { *os << t.name; }

class ArdourTracks : public ::testing::TestWithParam<ArdourTrack>
{
};

// The track's channel comes out as a mono instance (or, where the host feeds two channels, a
// stereo one) gives it, within float rounding, on every channel the plug-in outputs.
TEST_P (ArdourTracks, TrackSoundsAsTheInstanceOfItsWidth)
{
    const auto& t = GetParam();
    const auto signal = testsignals::noiseWithResonance (1000 * blockSize, (float) rate, 2000.0f, 12.0f, 8.0f, 0.3f, 3);
    const std::vector<float> silence (signal.size(), 0.0f);
    const std::vector<std::vector<float>> fed { signal, t.secondInputSilent ? silence : signal };

    SednaProcessor inArdour;
    NamedHost ardour ("Ardour");
    inArdour.setIHostApplication (&ardour);
    for (const auto& [in, out] : t.asked)
    {
        inArdour.releaseResources();
        if (! in.isDisabled() || ! out.isDisabled()) // else reactivated with nothing asked
            hostAsks (inArdour, in, out);
        prepare (inArdour, t.lowLatency);
    }
    ASSERT_EQ (inArdour.getBusesLayout(), layout (Set::stereo(), Set::stereo())) << "Ardour keeps the stereo buses";
    const auto heard = play (inArdour, fed);

    SednaProcessor reference;
    const auto width = t.soundsAsMono ? Set::mono() : Set::stereo();
    ASSERT_TRUE (reference.setBusesLayout (layout (width, width)));
    prepare (reference, t.lowLatency);
    const auto expected = play (reference, t.soundsAsMono ? std::vector<std::vector<float>> { signal } : fed);

    const float signalPeak = *std::max_element (signal.begin(), signal.end());
    for (size_t c = 0; c < heard.size(); ++c)
    {
        SCOPED_TRACE ("output channel " + std::to_string (c));
        const auto& want = expected[std::min (c, expected.size() - 1)];
        EXPECT_LE (largestDifference (heard[c], want), 1e-6f * signalPeak);
    }
    EXPECT_EQ (inArdour.getLatencySamples(), reference.getLatencySamples());
}

const Set mono = Set::mono(), stereo = Set::stereo();

INSTANTIATE_TEST_SUITE_P (
    Hosts, ArdourTracks,
    ::testing::Values (
        ArdourTrack { "mono strict I/O", { { stereo, mono } }, true, true, true },
        ArdourTrack { "mono strict I/O, full quality", { { stereo, mono } }, true, true, false },
        ArdourTrack { "mono pins", { { mono, mono } }, true, true, true },
        ArdourTrack { "mono strict I/O reactivated", { { stereo, mono }, {} }, true, true, true },
        ArdourTrack { "mono without strict I/O", { { stereo, stereo } }, false, false, true },
        ArdourTrack { "mono strict I/O then stereo", { { stereo, mono }, { stereo, stereo } }, false, false, true },
        ArdourTrack { "stereo then back to mono", { { stereo, stereo }, { stereo, mono } }, true, true, true }),
    testnames::Printed());

} // namespace
