#include "AudioFiles.h"
#include "CaseNames.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Loads a built bundle through JUCE's own plug-in hosting and returns what the host saw.
std::map<std::string, std::string> hostCheck (const std::vector<std::string>& args)
{
    std::vector<std::string> command { KAVO_HOST_CHECK };
    command.insert (command.end(), args.begin(), args.end());
    std::string output;
    const int exitCode = testaudio::runCommand (command, &output);

    std::map<std::string, std::string> seen;
    seen["exitCode"] = std::to_string (exitCode);
    for (const auto& line : juce::StringArray::fromLines (juce::String (output)))
        if (line.contains ("="))
            seen[line.upToFirstOccurrenceOf ("=", false, false).toStdString()] =
                line.fromFirstOccurrenceOf ("=", false, false).toStdString();
    return seen;
}

struct HostedBundle
{
    std::vector<std::string> args;
    // Whether the values a family loads reach the host's parameters. An LV2 host owns its
    // control ports: without the plug-in's window the host's coupled controls keep their values
    // (the sound follows the family; the entry's own tests prove that).
    bool familyReachesHost;
};

void PrintTo (const HostedBundle& b, std::ostream* os) { *os << b.args[0]; }

class BundleInHost : public ::testing::TestWithParam<HostedBundle>
{
};

TEST_P (BundleInHost, LoadsProcessesReportsLatencyAndRestoresState)
{
    auto seen = hostCheck (GetParam().args);
    ASSERT_EQ (seen["exitCode"], "0") << seen["error"];
    EXPECT_EQ (seen["name"], "Kavo - Sedna");
    EXPECT_EQ (seen["manufacturer"], "Brightmoor");
    EXPECT_GE (std::stoi (seen["parameters"]), 25) << "a wrapper may add its own bypass";
    EXPECT_EQ (seen["latency"], "0") << "zero-latency mode by default";
    EXPECT_EQ (seen["latencyFullQuality"], "2120");
    EXPECT_GT (std::stof (seen["peakZeroLatency"]), 0.01f) << "audio passes (-1 would mean non-finite)";
    EXPECT_GT (std::stof (seen["peakFullQuality"]), 0.01f);
    EXPECT_EQ (seen["restoredLift"], "0.800");
    EXPECT_EQ (seen["restoredLowLatency"], "0.0");
    EXPECT_NEAR (std::stof (seen["familyFocusLo"]), GetParam().familyReachesHost ? 250.0f : 150.0f, 0.5f)
        << "the values a family loads reach the host, or the host keeps its own";
    EXPECT_EQ (seen["familyText"], "Legni (Woodwinds)") << "the family's name at its index";
    EXPECT_EQ (seen["detectorTexts"], "Spettrale|Armonico") << "the detector's two names, where a host shows them";
    if (GetParam().args[0] == "VST3")
    {
        EXPECT_NE (seen["detectorSteps"], "2") << "a VST3 host makes an unlabelled switch of a two-step parameter";
        EXPECT_EQ (seen["monoLayout"], "1") << "a host that negotiates may move the VST3 to mono";
    }
    if (seen["monoLayout"] == "1")
    {
        EXPECT_GT (std::stof (seen["peakMono"]), 0.01f) << "audio passes on the one channel";
    }
    const auto& category = seen["category"];
    EXPECT_TRUE (category.find ("EQ") != std::string::npos || category.find ("Equaliser") != std::string::npos)
        << "hosts file the plug-in as an equaliser, not uncategorised: " << category;
}

INSTANTIATE_TEST_SUITE_P (Formats, BundleInHost,
                          ::testing::Values (HostedBundle { { "VST3", KAVO_VST3_BUNDLE }, true },
                                             HostedBundle { { "LV2", KAVO_LV2_BUNDLE, KAVO_LV2_URI }, false }),
                          [] (const auto& info) { return info.param.args[0]; });

// The VST3 on every track layout Ardour offers, in Ardour's headless session on its dummy
// backend: noise with a 12 dB resonance at 2 kHz (raised by Ardour's own equaliser), measured
// by probes before and after the plug-in (ardour_hosts_vst3.lua, layout form).
struct ArdourLayout
{
    const char* name;
    int channels;
    bool strictIo;
    bool thenStereo; // then given two outputs, both inputs fed from the track's channel
    // The plug-in's streams as Ardour reports them: as inserted, and after the change to stereo.
    int insertedIn, insertedOut;
};

void PrintTo (const ArdourLayout& layout, std::ostream* os) { *os << layout.name; }

// One "measure" line of the script: a phase, the plug-in's streams, one output channel.
struct Measured
{
    std::string phase;
    int in = 0, out = 0, channel = 0;
    double inputDb = 0, outputDb = 0, inputProminenceDb = 0, outputProminenceDb = 0;
};

std::vector<Measured> measuredLines (const std::string& output)
{
    std::vector<Measured> lines;
    for (const auto& line : juce::StringArray::fromLines (juce::String (output)))
    {
        if (! line.startsWith ("measure "))
            continue;
        std::map<juce::String, juce::String> field;
        for (const auto& token :
             juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" ", false, false), " ", ""))
            field[token.upToFirstOccurrenceOf ("=", false, false)] = token.fromFirstOccurrenceOf ("=", false, false);
        Measured m;
        m.phase = field["phase"].toStdString();
        m.in = field["in"].getIntValue();
        m.out = field["out"].getIntValue();
        m.channel = field["channel"].getIntValue();
        // Silence prints -inf and a prominence of nan: neither passes the checks below.
        const auto number = [&] (const char* key) { return std::strtod (field[key].toRawUTF8(), nullptr); };
        m.inputDb = number ("inputDb");
        m.outputDb = number ("outputDb");
        m.inputProminenceDb = number ("inputProminenceDb");
        m.outputProminenceDb = number ("outputProminenceDb");
        lines.push_back (m);
    }
    return lines;
}

// The track layouts Ardour offers, with the plug-in's streams as Ardour reports them.
const ArdourLayout ardourLayouts[] = { ArdourLayout { "mono strict I/O", 1, true, false, 1, 1 },
                                       ArdourLayout { "mono", 1, false, false, 1, 2 },
                                       ArdourLayout { "stereo strict I/O", 2, true, false, 2, 2 },
                                       ArdourLayout { "stereo", 2, false, false, 2, 2 },
                                       ArdourLayout { "mono strict I/O then stereo", 1, true, true, 1, 1 } };

// Every output channel of the plug-in, in every phase of the layout, carries the processed input.
void expectProcessedOnEveryChannel (const ArdourLayout& layout, const std::string& output)
{
    const auto lines = measuredLines (output);
    const std::vector<std::pair<std::string, std::pair<int, int>>> phases = [&] {
        std::vector<std::pair<std::string, std::pair<int, int>>> p { { "inserted",
                                                                       { layout.insertedIn, layout.insertedOut } } };
        if (layout.thenStereo)
            p.push_back ({ "stereo", { layout.insertedIn, 2 } });
        return p;
    }();
    for (const auto& [phase, streams] : phases)
    {
        int channels = 0;
        for (const auto& m : lines)
        {
            if (m.phase != phase)
                continue;
            ++channels;
            SCOPED_TRACE (phase + ", output channel " + std::to_string (m.channel));
            EXPECT_EQ (m.in, streams.first);
            EXPECT_EQ (m.out, streams.second);
            // With no make-up gain the level stays the input's within what the cut and the tone shape take.
            EXPECT_NEAR (m.outputDb - m.inputDb, 0.0, 3.0) << "neither silence nor a level of its own";
            EXPECT_GT (m.inputProminenceDb, 8.0) << "the equaliser raised the resonance";
            EXPECT_GT (m.inputProminenceDb - m.outputProminenceDb, 2.0) << "the resonance is cut, not passed raw";
        }
        EXPECT_EQ (channels, streams.second) << phase << ": every output channel of the plug-in measured\n" << output;
    }
}

class ArdourVst3Layouts : public ::testing::TestWithParam<ArdourLayout>
{
};

TEST_P (ArdourVst3Layouts, TrackOutputIsTheProcessedInputOnEveryChannel)
{
    const auto& layout = GetParam();
    std::vector<std::string> command {
        "bash",         KAVO_E2E_SCRIPTS "/ardour_hosts_vst3.sh", KAVO_VST3_BUNDLE,
        "Kavo - Sedna", std::to_string (layout.channels),         layout.strictIo ? "strict" : "free"
    };
    if (layout.thenStereo)
        command.push_back ("then-stereo");
    std::string output;
    ASSERT_EQ (testaudio::runCommand (command, &output), 0) << output;
    expectProcessedOnEveryChannel (layout, output);
}

INSTANTIATE_TEST_SUITE_P (Tracks, ArdourVst3Layouts, ::testing::ValuesIn (ardourLayouts), testnames::Printed());

// The clip ardour_clip.lua plays, sample n: a 2 kHz cosine and noise from a 32-bit linear
// congruential generator, both in double precision as Ardour's Lua computes them.
std::vector<float> ardourClip (size_t numSamples)
{
    std::vector<float> clip (numSamples);
    std::uint64_t state = 1;
    for (size_t n = 0; n < numSamples; ++n)
    {
        state = (state * 1664525u + 1013904223u) & 0xffffffffu;
        const double noise = (double) state / 4294967296.0 * 2.0 - 1.0;
        clip[n] = (float) (0.3 * std::cos (2.0 * juce::MathConstants<double>::pi * 2000.0 * (double) n / 48000.0)
                           + 0.1 * noise);
    }
    return clip;
}

// A mono instance's output from the clip's first sample on, after `silence` samples of
// silence, in blocks of the host's size.
std::vector<float> monoInstanceOutput (const std::vector<float>& clip, size_t silence, int blockSize, bool lowLatency)
{
    SednaProcessor mono;
    auto* mode = mono.apvts.getParameter ("lowLatency");
    mode->setValueNotifyingHost (lowLatency ? 1.0f : 0.0f);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (mono.setBusesLayout (layout));
    mono.setRateAndBufferSizeDetails (48000.0, blockSize);
    mono.prepareToPlay (48000.0, blockSize);
    std::vector<float> in (silence, 0.0f), out;
    in.insert (in.end(), clip.begin(), clip.end());
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + (size_t) blockSize <= in.size(); start += (size_t) blockSize)
    {
        buffer.copyFrom (0, 0, in.data() + start, blockSize);
        mono.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    // As the tape records: from the first sample that is not zero.
    const auto first = std::find_if (out.begin(), out.end(), [] (float x) { return x != 0.0f; });
    return { first, out.end() };
}

// A mono track with strict I/O in Ardour sounds as a mono instance of the plug-in: the
// track's output of a fixed clip (recorded after the plug-in, ardour_hosts_vst3.lua, tape
// form) equals, within float rounding, what a mono processor makes of the same clip after as
// many blocks of silence as Ardour ran the plug-in on before the clip (found by trying each
// count: the analysis frames and the settled state depend on it). As inserted, in a session
// saved and opened again, after the plug-in was made stereo and then mono again, and in full
// quality (switched to before the clip: Ardour hears of the new latency and prepares again).
class ArdourVst3MonoTrack : public ::testing::TestWithParam<const char*>
{
};

TEST_P (ArdourVst3MonoTrack, SoundsAsAMonoInstanceOfThePlugin)
{
    const std::string how = GetParam();
    testaudio::TempFolder temp;
    const auto file = temp.folder.getChildFile ("tape.txt");
    std::string output;
    ASSERT_EQ (testaudio::runCommand ({ "bash", KAVO_E2E_SCRIPTS "/ardour_hosts_vst3.sh", KAVO_VST3_BUNDLE,
                                        "Kavo - Sedna", "tape", file.getFullPathName().toStdString(), how },
                                      &output),
               0)
        << output;
    EXPECT_NE (output.find ("tape " + how + " in=1 out=1"), std::string::npos) << "a mono track with strict I/O\n"
                                                                               << output;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_GT (lines.size(), 48001);
    const int blockSize = lines[0].getIntValue();
    ASSERT_GT (blockSize, 0);
    std::vector<float> tape;
    for (int i = 1; i < lines.size(); ++i)
        tape.push_back (lines[i].getFloatValue());

    const auto clip = ardourClip (tape.size() + 4 * (size_t) blockSize);
    float best = std::numeric_limits<float>::max();
    for (size_t blocks = 0; blocks < 10 * 48000 / (size_t) blockSize && best > 1e-6f; ++blocks)
    {
        const auto mono = monoInstanceOutput (clip, blocks * (size_t) blockSize, blockSize, how != "full-quality");
        if (mono.size() < tape.size())
            continue;
        float largest = 0.0f;
        for (size_t i = 0; i < tape.size(); ++i)
            largest = std::max (largest, std::abs (tape[i] - mono[i]));
        best = std::min (best, largest);
    }
    const float peak = *std::max_element (tape.begin(), tape.end());
    EXPECT_GT (peak, 0.1f) << "the clip came through";
    EXPECT_LE (best, 1e-6f * std::max (peak, 1.0f)) << "the track's output is a mono instance's";
}

INSTANTIATE_TEST_SUITE_P (Tracks, ArdourVst3MonoTrack,
                          ::testing::Values ("inserted", "reopened", "stereo-then-mono", "full-quality"),
                          [] (const auto& info) {
                              return juce::String (info.param).removeCharacters ("-").toStdString();
                          });

// The LV2 on the same layouts, measured the same way (ardour_hosts_lv2.lua, layout form).
class ArdourLv2Layouts : public ::testing::TestWithParam<ArdourLayout>
{
};

TEST_P (ArdourLv2Layouts, TrackOutputIsTheProcessedInputOnEveryChannel)
{
    const auto& layout = GetParam();
    std::vector<std::string> command { "bash",
                                       KAVO_E2E_SCRIPTS "/ardour_hosts_lv2.sh",
                                       KAVO_LV2_BUNDLE,
                                       KAVO_LV2_URI,
                                       "layout",
                                       std::to_string (layout.channels),
                                       layout.strictIo ? "strict" : "free" };
    if (layout.thenStereo)
        command.push_back ("then-stereo");
    std::string output;
    ASSERT_EQ (testaudio::runCommand (command, &output), 0) << output;
    expectProcessedOnEveryChannel (layout, output);
}

INSTANTIATE_TEST_SUITE_P (Tracks, ArdourLv2Layouts, ::testing::ValuesIn (ardourLayouts), testnames::Printed());

// The processor's state block in a state Ardour saved of the plug-in (its folder's state.ttl).
bool savedProcessorState (const juce::File& stateTtl, juce::MemoryBlock& block)
{
    const auto text = stateTtl.loadFileAsString();
    const auto key = text.indexOf (":StateString>");
    if (key < 0)
        return false;
    const auto value = text.substring (key).fromFirstOccurrenceOf ("\"", false, false).trimCharactersAtStart ("\"");
    return block.fromBase64Encoding (value.upToFirstOccurrenceOf ("\"", false, false).trim());
}

// The LV2 in an Ardour session on a stereo track: its controls show the plug-in's values as
// loaded, drive the sound and the latency Ardour sees, automation on a control plays back,
// and the session keeps the controls and the plug-in's state (a saved state with a profile
// and its name, loaded as a preset) when it is saved and opened again, twice.
TEST (ArdourLv2, ControlsAutomationLatencyAndStateLiveWithTheSession)
{
    kavofr::Profile profile {};
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = 0.03f * (float) i;
    juce::MemoryBlock state;
    {
        SednaProcessor processor;
        for (const auto& [id, value] : { std::pair { "lift", 0.8f }, { "output", -6.0f }, { "lowLatency", 0.0f } })
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        processor.installProfile (profile);
        processor.setProfileName (juce::String::fromUTF8 ("Violino di prova"));
        processor.getStateInformation (state);
    }
    testaudio::TempFolder temp;
    const auto presets = temp.file ("presets");
    const auto bundle = presets.getChildFile ("kavo-prova.lv2");
    ASSERT_TRUE (bundle.createDirectory());
    const juce::String uri (KAVO_LV2_URI);
    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl")
                     .replaceWithText (prefixes + "<preset.ttl> a pset:Preset ;\n    lv2:appliesTo <" + uri
                                       + "> ;\n    rdfs:seeAlso <preset.ttl> .\n"));
    ASSERT_TRUE (bundle.getChildFile ("preset.ttl")
                     .replaceWithText (prefixes + "<> a pset:Preset ;\n    lv2:appliesTo <" + uri
                                       + "> ;\n    rdfs:label \"Prova\" ;\n    state:state [ <" + uri
                                       + ":StateString> \"" + state.toBase64Encoding() + "\" ] .\n"));

    std::string output;
    ASSERT_EQ (testaudio::runCommand ({ "bash", KAVO_E2E_SCRIPTS "/ardour_hosts_lv2.sh", KAVO_LV2_BUNDLE, KAVO_LV2_URI,
                                        "session", presets.getFullPathName().toStdString(), "Prova",
                                        temp.folder.getFullPathName().toStdString() },
                                      &output),
               0)
        << output;

    // What the session, opened and saved twice, saved last of the plug-in: the state Ardour keeps in its folder.
    // Ardour writes a new numbered state folder when the plug-in's state changed since the last save.
    auto saved = temp.file ("session").findChildFiles (juce::File::findFiles, true, "state.ttl");
    ASSERT_FALSE (saved.isEmpty()) << output;
    std::sort (saved.begin(), saved.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getParentDirectory().getFileName().getTrailingIntValue()
               < b.getParentDirectory().getFileName().getTrailingIntValue();
    });
    juce::MemoryBlock block;
    ASSERT_TRUE (savedProcessorState (saved.getLast(), block)) << saved.getLast().loadFileAsString();
    const auto xml = SednaProcessor::readStateXml (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("profileName"), juce::String::fromUTF8 ("Violino di prova"));
    SednaProcessor reopened;
    reopened.setStateInformation (block.getData(), (int) block.getSize());
    const auto restored = reopened.readProfile();
    for (size_t i = 0; i < profile.size(); i += 17)
        EXPECT_NEAR (restored[i], profile[i], 1.0e-3f) << "band " << i;
}

// Four instances of the LV2 in one Ardour session, at a sample rate and block size of the dummy
// backend, on a mono track with strict I/O and without, a stereo track with and without, each
// with one control automated from 4 s on during playback: "Latenza zero" off (Ardour sees the
// full-quality latency at once and delays the track by it), "Famiglia" to 4 (the sound takes the
// family's values), "Bypass" on (the dry level) and "Ascolta differenza" on (on a sine the cut
// removes nothing: near silence). The session is saved and opened twice: the controls, the
// latency and the plug-ins' states hold what the automation left.
struct SessionFormat
{
    int rate, block;
};

void PrintTo (const SessionFormat& f, std::ostream* os) { *os << f.rate << " Hz, " << f.block << " samples"; }

class ArdourLv2Automation : public ::testing::TestWithParam<SessionFormat>
{
};

// The script's lines that start with `start`, by phase and track: their fields.
using AutomatedLines = std::map<std::string, std::map<juce::String, juce::String>>;

AutomatedLines automatedLines (const std::string& output, const char* start)
{
    AutomatedLines lines;
    for (const auto& line : juce::StringArray::fromLines (juce::String (output)))
    {
        if (! line.startsWith (start))
            continue;
        std::map<juce::String, juce::String> field;
        for (const auto& token :
             juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" ", false, false), " ", ""))
            field[token.upToFirstOccurrenceOf ("=", false, false)] = token.fromFirstOccurrenceOf ("=", false, false);
        lines[(field["phase"] + "/" + field["track"]).toStdString()] = field;
    }
    return lines;
}

TEST_P (ArdourLv2Automation, AutomatedControlsMoveSoundAndLatencyAndOutliveTheSession)
{
    const auto format = GetParam();
    int fullQualityLatency = 0;
    {
        SednaProcessor processor;
        auto* lowLatency = processor.apvts.getParameter ("lowLatency");
        lowLatency->setValueNotifyingHost (0.0f);
        processor.prepareToPlay (format.rate, format.block);
        juce::AudioBuffer<float> buffer (2, format.block);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        fullQualityLatency = processor.getLatencySamples();
    }
    ASSERT_GT (fullQualityLatency, 0);

    testaudio::TempFolder temp;
    std::string output;
    ASSERT_EQ (testaudio::runCommand ({ "bash", KAVO_E2E_SCRIPTS "/ardour_hosts_lv2.sh", KAVO_LV2_BUNDLE, KAVO_LV2_URI,
                                        "automated", std::to_string (format.rate), std::to_string (format.block),
                                        temp.folder.getFullPathName().toStdString() },
                                      &output),
               0)
        << output;
    SCOPED_TRACE (output);
    const auto tracks = automatedLines (output, "automated phase=");
    const auto levels = automatedLines (output, "automated level ");
    struct Lane
    {
        const char* name;
        int in, out;
        float automatedTo;
        bool latent; // the full-quality latency once automated
    };
    for (const auto& lane : { Lane { "MonoStrict", 1, 1, 0.0f, true }, Lane { "MonoFree", 1, 2, 4.0f, false },
                              Lane { "StereoStrict", 2, 2, 1.0f, false }, Lane { "StereoFree", 2, 2, 1.0f, false } })
    {
        SCOPED_TRACE (lane.name);
        for (const char* phase : { "before", "after", "reopened" })
        {
            const auto found = tracks.find (std::string (phase) + "/" + lane.name);
            ASSERT_NE (found, tracks.end()) << phase;
            auto field = found->second;
            EXPECT_EQ (field["in"].getIntValue(), lane.in) << phase;
            EXPECT_EQ (field["out"].getIntValue(), lane.out) << phase;
            const bool automated = std::string (phase) != "before";
            const int latency = automated && lane.latent ? fullQualityLatency : 0;
            EXPECT_EQ (field["latency"].getIntValue(), latency) << phase;
            EXPECT_EQ (field["routeLatency"].getIntValue(), latency) << phase << ": the track is delayed by it";
            if (automated)
            {
                EXPECT_NEAR (field["control"].getFloatValue(), lane.automatedTo, 1.0e-3f) << phase;
            }
        }
        auto level = levels.at (std::string ("/") + lane.name);
        const double before = std::strtod (level["before"].toRawUTF8(), nullptr);
        const double after = std::strtod (level["after"].toRawUTF8(), nullptr);
        const double dry = std::strtod (level["dry"].toRawUTF8(), nullptr);
        EXPECT_GT (before, dry - 3.0) << "the sine comes through the plug-in";
        if (std::string (lane.name) == "StereoStrict")
        {
            EXPECT_NEAR (after, dry, 0.5) << "bypassed, the dry signal";
        }
        else if (std::string (lane.name) == "StereoFree")
        {
            EXPECT_LT (after, before - 20.0) << "the difference of a sine the cut leaves alone";
        }
        else
        {
            EXPECT_NEAR (after, before, 3.0) << "the sound goes on";
        }
    }

    // The plug-ins' states as last saved (a new numbered folder each time the state changed):
    // one, the family's, holds family 4 with its coupled values; the others the defaults.
    std::map<juce::String, juce::File> newest;
    for (const auto& file : temp.file ("session").findChildFiles (juce::File::findFiles, true, "state.ttl"))
    {
        const auto plugin = file.getParentDirectory().getParentDirectory().getFileName();
        auto& kept = newest[plugin];
        if (kept == juce::File()
            || file.getParentDirectory().getFileName().getTrailingIntValue()
                   > kept.getParentDirectory().getFileName().getTrailingIntValue())
            kept = file;
    }
    ASSERT_EQ (newest.size(), 4u);
    const auto& family = kavofr::familyPresets()[4];
    int withFamily = 0;
    for (const auto& [plugin, file] : newest)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (savedProcessorState (file, block)) << file.getFullPathName();
        SednaProcessor reopened;
        reopened.setStateInformation (block.getData(), (int) block.getSize());
        const auto value = [&] (const char* id) { return reopened.apvts.getRawParameterValue (id)->load(); };
        if (value ("family") == 4.0f)
        {
            ++withFamily;
            EXPECT_NEAR (value ("focusLo"), family.focusLo, 0.01f);
            EXPECT_NEAR (value ("resDepth"), family.resDepth, 0.01f);
        }
        else
        {
            EXPECT_NEAR (value ("focusLo"), 150.0f, 0.01f) << plugin;
        }
    }
    EXPECT_EQ (withFamily, 1);
}

INSTANTIATE_TEST_SUITE_P (Sessions, ArdourLv2Automation,
                          ::testing::Values (SessionFormat { 44100, 32 }, SessionFormat { 48000, 1000 },
                                             SessionFormat { 96000, 4096 }),
                          [] (const auto& info) {
                              return std::to_string (info.param.rate) + "Hz" + std::to_string (info.param.block);
                          });

// Peak and RMS over the last second of a recording, the largest of its channels.
struct Level
{
    float peak = 0.0f;
    float rms = 0.0f;
};

Level lastSecondLevel (const testaudio::Audio& audio)
{
    Level level;
    for (const auto& channel : audio.channels)
    {
        const size_t n = std::min (channel.size(), (size_t) audio.sampleRate);
        double sum = 0.0;
        for (size_t i = channel.size() - n; i < channel.size(); ++i)
        {
            level.peak = std::max (level.peak, std::abs (channel[i]));
            sum += (double) channel[i] * channel[i];
        }
        level.rms = std::max (level.rms, n > 0 ? (float) std::sqrt (sum / (double) n) : 0.0f);
    }
    return level;
}

// jalv's GTK host, with the plug-in's own window, restores a state in the form every build
// of the LV2 bundle has saved (the processor's block under the "StateString" key, no values
// of the host's controls): the sound follows it though jalv's "Output" control stays at
// 0 dB; and a double click on the window's OUTPUT knob, which sets it back to 0 dB, reaches the sound.
TEST (Lv2InJalv, RestoresAnEarlierSessionAndTakesAClickInItsWindow)
{
    juce::MemoryBlock state;
    {
        SednaProcessor processor;
        auto* output = processor.apvts.getParameter ("output");
        output->setValueNotifyingHost (output->convertTo0to1 (-24.0f));
        processor.getStateInformation (state);
    }
    testaudio::TempFolder temp;
    const auto saved = temp.file ("saved");
    ASSERT_TRUE (saved.createDirectory());
    const juce::String uri (KAVO_LV2_URI);
    ASSERT_TRUE (saved.getChildFile ("state.ttl")
                     .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                       "<> a pset:Preset ;\n    lv2:appliesTo <"
                                       + uri
                                       + "> ;\n"
                                         "    state:state [ <"
                                       + uri + ":StateString> \"" + state.toBase64Encoding() + "\" ] .\n"));

    std::string output;
    const int exitCode =
        testaudio::runCommand ({ "bash", KAVO_E2E_SCRIPTS "/jalv_reports_lv2_values.sh", KAVO_LV2_BUNDLE, KAVO_LV2_URI,
                                 saved.getFullPathName().toStdString(), temp.folder.getFullPathName().toStdString() },
                               &output);
    ASSERT_EQ (exitCode, 0) << output;
    const auto restored = lastSecondLevel (testaudio::readFile (temp.file ("restored.wav")));
    const auto reset = lastSecondLevel (testaudio::readFile (temp.file ("reset.wav")));
    EXPECT_GT (restored.rms, 0.0f) << "not silence";
    EXPECT_GT (reset.rms, restored.rms * 8.0f) << "the restored Output of -24 dB, then the window's 0 dB\n" << output;
    EXPECT_LT (reset.peak, 1.0f);
}

// The stand-alone application with its audio settings on JACK (the device type is in
// the build, or no ports of the application would appear) passes a sine from its JACK
// inputs to its JACK outputs once its input is unmuted, and starts with it muted.
TEST (StandaloneOnJack, OpensJackAndPassesAudioOnceTheInputIsUnmuted)
{
    testaudio::TempFolder temp;
    std::string output;
    const int exitCode = testaudio::runCommand ({ "bash", KAVO_E2E_SCRIPTS "/standalone_jack_audio.sh",
                                                  KAVO_STANDALONE_APP, temp.folder.getFullPathName().toStdString() },
                                                &output);
    ASSERT_EQ (exitCode, 0) << output;

    const auto muted = testaudio::readFile (temp.file ("muted.wav"));
    const auto unmuted = testaudio::readFile (temp.file ("unmuted.wav"));
    for (const auto* recording : { &muted, &unmuted })
    {
        ASSERT_EQ (recording->channels.size(), 2u) << output;
        ASSERT_GE (recording->length(), 48000u) << "two seconds recorded at the server's rate";
    }
    EXPECT_LT (lastSecondLevel (muted).peak, 1.0e-4f) << "a new user's input starts muted (the feedback guard)";
    const auto passed = lastSecondLevel (unmuted);
    EXPECT_GT (passed.rms, 0.05f) << "the sine reaches the application's JACK outputs";
    EXPECT_LT (passed.peak, 1.0f);
}

} // namespace
