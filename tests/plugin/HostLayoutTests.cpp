// Bus layouts by the VST3 host the wrapper names: a host that keeps feeding the buses it
// was first shown is held to them; any other host may move the processor to mono.
#include "CaseNames.h"
#include "PluginProcessor.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace
{

// A VST3 host context that names itself, as the VST3 wrapper hands it over.
class NamedHost : public Steinberg::Vst::IHostApplication
{
public:
    explicit NamedHost (const char* hostName) : name (hostName) {}

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 out) override
    {
        const auto utf16 = name.toUTF16();
        size_t i = 0;
        for (; i < 127 && utf16[(int) i] != 0; ++i)
            out[i] = (Steinberg::Vst::TChar) utf16[(int) i];
        out[i] = 0;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (std::memcmp (iid, Steinberg::Vst::IHostApplication_iid, sizeof (Steinberg::TUID)) == 0
            || std::memcmp (iid, Steinberg::FUnknown_iid, sizeof (Steinberg::TUID)) == 0)
        {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    int references = 1;

private:
    juce::String name;
};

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

} // namespace
