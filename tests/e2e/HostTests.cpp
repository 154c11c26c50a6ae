#include "AudioFiles.h"

#include <gtest/gtest.h>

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

class BundleInHost : public ::testing::TestWithParam<std::vector<std::string>> {};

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
}

INSTANTIATE_TEST_SUITE_P (Formats, BundleInHost,
                          ::testing::Values (std::vector<std::string> { "VST3", KAVO_VST3_BUNDLE },
                                             std::vector<std::string> { "LV2", KAVO_LV2_BUNDLE, KAVO_LV2_URI }),
                          [] (const auto& info) { return info.param[0]; });

} // namespace
