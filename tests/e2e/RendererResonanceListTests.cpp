// The renderer's --resonances list over the demo, whose four built-in resonances are known.
#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

constexpr double demoResonancesHz[] = { 330.0, 1320.0, 2200.0, 3900.0 };

double semitones (double a, double b) { return 12.0 * std::abs (std::log2 (a / b)); }

TEST (RendererResonances, FindsTheDemosFourResonancesWithinASemitone)
{
    testaudio::TempFolder temp;
    const auto json = temp.file ("demo.json");
    std::string text;
    ASSERT_EQ (testaudio::runCommand ({ KAVO_RENDER_TOOL, KAVO_DEMO_FILE, path (temp.file ("out.wav")), "--resonances",
                                        path (json), "--learn", path (temp.file ("demo.sdnp")) },
                                      &text),
               0)
        << text;
    const auto root = juce::JSON::parse (json);
    const auto* list = root["resonances"].getArray();
    ASSERT_NE (list, nullptr) << json.loadFileAsString();
    ASSERT_GE (list->size(), 4);

    // The strongest six hold all four, each within a semitone.
    for (const double expected : demoResonancesHz)
    {
        SCOPED_TRACE (expected);
        double closest = 1e9;
        for (int i = 0; i < std::min (6, list->size()); ++i)
            closest = std::min (closest, semitones ((double) (*list)[i]["frequencyHz"], expected));
        EXPECT_LT (closest, 1.0);
    }

    for (int i = 0; i < list->size(); ++i)
    {
        const auto& r = (*list)[i];
        SCOPED_TRACE ((double) r["frequencyHz"]);
        EXPECT_GT ((double) r["timeShare"], 0.0);
        EXPECT_LE ((double) r["timeShare"], 1.0);
        EXPECT_LE ((double) r["meanCutDb"], (double) r["largestCutDb"] + 1e-6);
        for (int j = 0; j < i; ++j)
            EXPECT_GE (semitones ((double) r["frequencyHz"], (double) (*list)[j]["frequencyHz"]), 2.0)
                << "merged within a sixth of an octave";
    }

    const auto* learnt = root["learntProfile"].getArray();
    ASSERT_NE (learnt, nullptr) << "--learn adds the learnt profile's bands";
    ASSERT_FALSE (learnt->isEmpty());
    double closestToAResonance = 1e9;
    for (const double expected : demoResonancesHz)
        closestToAResonance =
            std::min (closestToAResonance, semitones ((double) (*learnt)[0]["frequencyHz"], expected));
    EXPECT_LT (closestToAResonance, 1.0) << "the strongest learnt band lies at one of the resonances";

    EXPECT_NE (text.find ("largest"), std::string::npos) << "the terminal table";
    EXPECT_NE (text.find ("learnt profile"), std::string::npos) << text;
}

TEST (RendererResonances, SilenceListsNoResonanceAndNoProfileWithoutLearn)
{
    testaudio::TempFolder temp;
    testaudio::Audio silence;
    silence.channels.assign (1, std::vector<float> (48000, 0.0f));
    testaudio::writeWav (temp.file ("in.wav"), silence);
    ASSERT_EQ (testaudio::runRenderer ({ path (temp.file ("in.wav")), path (temp.file ("out.wav")), "--resonances",
                                         path (temp.file ("r.json")) }),
               0);
    const auto root = juce::JSON::parse (temp.file ("r.json"));
    ASSERT_NE (root["resonances"].getArray(), nullptr);
    EXPECT_TRUE (root["resonances"].getArray()->isEmpty());
    EXPECT_TRUE (root["learntProfile"].isVoid());
}

} // namespace
