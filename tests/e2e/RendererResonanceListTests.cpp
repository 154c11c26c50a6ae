// The renderer's --resonances list over the demo, whose four built-in resonances are known.
#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>

namespace
{

// Runs the renderer as a separate command with --resonances, then holds the JSON it wrote, or the
// text it printed, against what the input must give. The demo stands for input with known
// frequencies, and a buffer of zeros for input with nothing to find. Frequencies are compared as
// distances in semitones, so one tolerance serves low and high resonances alike. The last test
// reads the JSON twice, as raw text for the digits written and as a parsed tree for the values,
// and matches the two counts of numbers.
std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

// Numbers anywhere in a parsed JSON value.
int countNumbers (const juce::var& value)
{
    // Strings and booleans fall through to a count of 0, so a number written in quotes does not
    // count.
    if (value.isDouble() || value.isInt() || value.isInt64())
        return 1;
    int count = 0;
    if (auto* array = value.getArray())
        for (const auto& item : *array)
            count += countNumbers (item);
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            count += countNumbers (property.value);
    return count;
}

constexpr double demoResonancesHz[] = { 330.0, 1320.0, 2200.0, 3900.0 };

// The order of the two does not matter: 660 against 330 Hz gives 12, as does 330 against 660. A
// missing frequency reads as 0 and gives infinity against a real one, so it can't pass for a close
// match.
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
    // The array belongs to `root`, which must stay alive as long as this pointer is used.
    const auto* list = root["resonances"].getArray();
    ASSERT_NE (list, nullptr) << json.loadFileAsString();
    ASSERT_GE (list->size(), 4);

    // The strongest six hold all four, each within a semitone.
    for (const double expected : demoResonancesHz)
    {
        SCOPED_TRACE (expected);
        double closest = 1e9;
        // The list may hold only four or five entries, hence the smaller of the two bounds. Only
        // the first six are searched, so the test also relies on the strongest coming first.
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
        // Starting below `i` compares each pair once. Two semitones above 1000 Hz is about 1122.5
        // Hz, so entries at 1000 and 1100 Hz would fail.
        for (int j = 0; j < i; ++j)
            EXPECT_GE (semitones ((double) r["frequencyHz"], (double) (*list)[j]["frequencyHz"]), 2.0)
                << "merged within a sixth of an octave";
    }

    const auto* learnt = root["learntProfile"].getArray();
    ASSERT_NE (learnt, nullptr) << "--learn adds the learnt profile's bands";
    ASSERT_FALSE (learnt->isEmpty());
    // Here one band, the first, is held against all four frequencies, and being near any one of
    // them is enough.
    double closestToAResonance = 1e9;
    for (const double expected : demoResonancesHz)
        closestToAResonance =
            std::min (closestToAResonance, semitones ((double) (*learnt)[0]["frequencyHz"], expected));
    EXPECT_LT (closestToAResonance, 1.0) << "the strongest learnt band lies at one of the resonances";

    EXPECT_NE (text.find ("largest"), std::string::npos) << "the terminal table";
    EXPECT_NE (text.find ("learnt profile"), std::string::npos) << text;
}

// The list (as the report) tells the cut as it was applied: at half the mix, half the depth.
TEST (RendererResonances, CutsAreListedAsAppliedAtTheMix)
{
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and so can't
    // stand in a lambda that returns a double.
    const auto largestNear = [] (const char* mix, double hz) {
        testaudio::TempFolder temp;
        const auto json = temp.file ("demo.json");
        std::string text;
        EXPECT_EQ (testaudio::runCommand ({ KAVO_RENDER_TOOL, KAVO_DEMO_FILE, path (temp.file ("out.wav")),
                                            "--resonances", path (json), "--set", std::string ("mix=") + mix },
                                          &text),
                   0)
            << text;
        const auto root = juce::JSON::parse (json);
        // With no list or an empty one, `closest` stays at 1e9 and the check below fails.
        double largest = 0.0, closest = 1e9;
        if (const auto* list = root["resonances"].getArray())
            for (const auto& r : *list)
                if (semitones ((double) r["frequencyHz"], hz) < closest)
                {
                    closest = semitones ((double) r["frequencyHz"], hz);
                    largest = (double) r["largestCutDb"];
                }
        EXPECT_LT (closest, 1.0) << mix;
        return largest;
    };
    const double full = largestNear ("100", 1320.0);
    // A cut near 0 dB would meet the halving check whatever the mix did.
    EXPECT_GT (full, 2.0);
    // Both figures are rounded to 0.01 dB, which can put them at most 0.0075 dB apart (0.005 plus
    // half of 0.005); 0.02 leaves room for that.
    EXPECT_NEAR (largestNear ("50", 1320.0), 0.5 * full, 0.02);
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
    // The key must be there with an empty array: a missing key would give a null pointer here.
    ASSERT_NE (root["resonances"].getArray(), nullptr);
    EXPECT_TRUE (root["resonances"].getArray()->isEmpty());
    // Void means the key is absent; an empty array would fail.
    EXPECT_TRUE (root["learntProfile"].isVoid());
}

// The terminal says so where the lists are empty, rather than a heading over nothing.
TEST (RendererResonances, SilenceWithLearnSaysNothingWasCutOrLearnt)
{
    testaudio::TempFolder temp;
    testaudio::Audio silence;
    silence.channels.assign (1, std::vector<float> (48000, 0.0f));
    testaudio::writeWav (temp.file ("in.wav"), silence);
    std::string out, err;
    ASSERT_EQ (testaudio::runCommandApart ({ KAVO_RENDER_TOOL, path (temp.file ("in.wav")), "--learn",
                                             path (temp.file ("p.sdnp")), "--resonances", path (temp.file ("r.json")) },
                                           out, err),
               0)
        << err;
    // The match begins with the end of the heading line, so the two sentences must follow it
    // directly and in this order.
    EXPECT_NE (out.find ("):\nno resonance was cut\nlearnt profile: no band was learnt\n"), std::string::npos) << out;
}

// Each figure is written to the places it means (frequencies to 0.1 Hz, dB to 0.01 dB, time
// shares to 0.001), not as the nearest double in full; the input's name survives quoting.
TEST (RendererResonances, JsonNumbersCarryTheirRoundingAndNothingMore)
{
    testaudio::TempFolder temp;
    // The quotes and the backslash need escaping in JSON, and the è is two bytes of UTF-8.
    const auto input = temp.file (juce::String::fromUTF8 ("take \"1\" \\ viol\xc3\xa8.wav"));
    ASSERT_TRUE (juce::File (KAVO_DEMO_FILE).copyFileTo (input));
    const auto json = temp.file ("demo.json");
    ASSERT_EQ (testaudio::runRenderer ({ path (input), path (temp.file ("out.wav")), "--resonances", path (json),
                                         "--learn", path (temp.file ("demo.sdnp")) }),
               0);

    const std::map<std::string, size_t> places {
        { "frequencyHz", 1 }, { "meanCutDb", 2 }, { "largestCutDb", 2 }, { "timeShare", 3 }, { "depthDb", 2 }
    };
    const auto text = json.loadFileAsString().toStdString();
    // Groups: 1 the key, 2 the whole part, 4 the decimals, 5 an exponent. `"frequencyHz": 330.5`
    // gives one decimal; a plain 330 leaves group 4 empty, with length 0, and passes.
    const std::regex member ("\"([A-Za-z]+)\": (-?[0-9]+)(\\.([0-9]+))?([eE][-+]?[0-9]+)?");
    int numbers = 0;
    for (auto m = std::sregex_iterator (text.begin(), text.end(), member); m != std::sregex_iterator(); ++m)
    {
        const auto key = (*m)[1].str();
        SCOPED_TRACE (m->str());
        // Must stop the test here, as `places.at` below throws on an unknown key.
        ASSERT_EQ (places.count (key), 1u) << "a number of an unknown field";
        EXPECT_LE ((*m)[4].length(), places.at (key));
        EXPECT_FALSE ((*m)[5].matched) << "no exponent";
        ++numbers;
    }
    // Four numbers for each of four resonances, and a frequency and a depth for one band: 18.
    EXPECT_GE (numbers, 4 * 4 + 2) << "four resonances and a learnt band at least\n" << text;

    const auto root = juce::JSON::parse (text);
    EXPECT_EQ (root["input"].toString(), juce::String (path (input)));
    ASSERT_NE (root["resonances"].getArray(), nullptr);
    // A number the pattern can't match, such as a bare array element, would make the parsed count
    // the larger.
    EXPECT_EQ (countNumbers (root), numbers) << "every number is a member the pattern saw";
}

} // namespace
