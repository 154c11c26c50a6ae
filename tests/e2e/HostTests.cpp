#include "AudioFiles.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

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

class BundleInHost : public ::testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P (BundleInHost, LoadsProcessesReportsLatencyAndRestoresState)
{
    auto seen = hostCheck (GetParam());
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
    EXPECT_NEAR (std::stof (seen["familyFocusLo"]), 250.0f, 0.5f) << "the values a family loads reach the host";
    EXPECT_EQ (seen["familyText"], "Legni (Woodwinds)") << "the family's name at its index";
    const auto& category = seen["category"];
    EXPECT_TRUE (category.find ("EQ") != std::string::npos || category.find ("Equaliser") != std::string::npos)
        << "hosts file the plug-in as an equaliser, not uncategorised: " << category;
}

INSTANTIATE_TEST_SUITE_P (Formats, BundleInHost,
                          ::testing::Values (std::vector<std::string> { "VST3", KAVO_VST3_BUNDLE },
                                             std::vector<std::string> { "LV2", KAVO_LV2_BUNDLE, KAVO_LV2_URI }),
                          [] (const auto& info) { return info.param[0]; });

// jalv's GTK host, with the plug-in's own window, learns what the plug-in reports on its
// output port: every value at start, the restored ones after a state restore, and a
// switch clicked in the plug-in's window.
TEST (Lv2HostSync, JalvLearnsTheValuesAtStartAfterARestoreAndFromThePluginWindow)
{
    juce::MemoryBlock state;
    {
        SednaProcessor processor;
        auto set = [&] (const char* id, float value) {
            auto* p = processor.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        };
        set ("lift", 0.8f);
        set ("ceiling", -6.0f);
        set ("lowLatency", 0.0f);
        processor.getStateInformation (state);
    }
    testaudio::TempFolder temp;
    const auto saved = temp.file ("saved");
    ASSERT_TRUE (saved.createDirectory());
    const juce::String uri (KAVO_LV2_URI);
    // The state as an LV2 host saves it: the wrapper's state key holds the block in JUCE's text form.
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
                                 saved.getFullPathName().toStdString() },
                               &output);
    EXPECT_EQ (exitCode, 0) << output;
}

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
