/*
 * Checks the rows that tie parameter ids to fields of the settings record, both through a live
 * processor and by reading the table itself. The processor tests write plain values by id, call
 * readParams() and compare the record with the field lists kept here; a family preset also needs
 * applyPendingFamilyNow() between the write and the read. The table tests count the rows that feed
 * a field and compare the order of the family-coupled ones. A row added for a new float or switch
 * field needs an entry in these lists too, or the counts disagree.
 */
#include "ExpectedAssertions.h"
#include "Knob.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{

using P = kavofr::Params;
using F = kavofr::FamilyPreset;

// The settings record's fields by parameter ID, written out here on their own so that a row of the table that
// feeds the wrong field shows up.
const std::pair<const char*, float P::*> floatFields[] = {
    { "lift", &P::lift },
    { "inputTrim", &P::inputTrim },
    { "gain", &P::gain },
    { "resDepth", &P::resDepth },
    { "sensitivity", &P::sensitivity },
    { "sharpness", &P::sharpness },
    { "speed", &P::speed },
    { "focusLo", &P::focusLo },
    { "focusHi", &P::focusHi },
    { "lowTighten", &P::lowTighten },
    { "lowFreq", &P::lowFreq },
    { "presence", &P::presence },
    { "presenceHz", &P::presenceHz },
    { "air", &P::air },
    { "density", &P::density },
    { "ceiling", &P::ceiling },
    { "output", &P::output },
    { "profileAmt", &P::profileAmt },
    { "noise", &P::noise },
    { "noiseThresh", &P::noiseThresh },
    { "mix", &P::mix },
};

const std::pair<const char*, bool P::*> switchFields[] = {
    { "useProfile", &P::useProfile }, { "levelMatch", &P::levelMatch }, { "bypass", &P::bypass },
    { "lowLatency", &P::lowLatency }, { "delta", &P::delta },
};

// What a family loads, by the field of the settings record it lands in.
const std::pair<float P::*, float F::*> familyFields[] = {
    { &P::focusLo, &F::focusLo },
    { &P::focusHi, &F::focusHi },
    { &P::sensitivity, &F::sensitivity },
    { &P::sharpness, &F::sharpness },
    { &P::speed, &F::speed },
    { &P::lowFreq, &F::lowFreq },
    { &P::lowTighten, &F::lowTighten },
    { &P::presenceHz, &F::presenceHz },
    { &P::presence, &F::presence },
    { &P::air, &F::air },
    { &P::density, &F::density },
    { &P::resDepth, &F::resDepth },
};

// googletest builds a new fixture, and with it a new processor, for each test, so values set in
// one test do not reach the next.
class ParameterTable : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* found = processor.apvts.getParameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    // The plain value the parameter holds after being set to `value` (ranges snap to their interval).
    float setPlain (const char* id, float value)
    {
        auto& p = parameter (id);
        // The setter takes a position in 0..1, so the plain value is converted first. On a range
        // with a 0.1 step, 3.14 comes back as 3.1.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        return p.convertFrom0to1 (p.getValue());
    }

    SednaProcessor processor;
};

TEST_F (ParameterTable, EveryFloatFieldOfTheSettingsReadsItsOwnParameter)
{
    std::map<std::string, float> set;
    std::set<float> distinct;
    // The 21 fields get positions 0.03, 0.077 and so on up to 0.03 + 20 * 0.047 = 0.97, so they
    // stay inside 0..1.
    int k = 0;
    for (const auto& [id, field] : floatFields)
    {
        auto& p = parameter (id);
        // A different normalised position each, away from the defaults.
        set[id] = p.convertFrom0to1 (0.03f + 0.047f * (float) k++);
        // The raw conversion is replaced by what the parameter holds after the round trip, because
        // the comparison with the record below is exact.
        set[id] = setPlain (id, set[id]);
        distinct.insert (set[id]);
    }
    // If two parameters held the same value, rows that swapped their fields would still pass the
    // comparison below.
    ASSERT_EQ (distinct.size(), std::size (floatFields)) << "every parameter holds a value no other one holds";

    const auto params = processor.readParams();
    for (const auto& [id, field] : floatFields)
        EXPECT_EQ (params.*field, set[id]) << id;
}

TEST_F (ParameterTable, EachSwitchFieldReadsItsOwnSwitch)
{
    for (const auto& [onId, onField] : switchFields)
    {
        // One switch is on per round, so a field wired to the wrong switch differs in at least one
        // round. The ids are compared as pointers, which works because both loops walk the same
        // array.
        for (const auto& [id, field] : switchFields)
            setPlain (id, id == onId ? 1.0f : 0.0f);
        const auto params = processor.readParams();
        for (const auto& [id, field] : switchFields)
            EXPECT_EQ (params.*field, id == onId) << id << " with only " << onId << " on";
    }
}

TEST_F (ParameterTable, EveryFamilyLoadsItsRowIntoTheSettings)
{
    const auto& families = kavofr::familyPresets();
    ASSERT_FALSE (families.empty());
    // From the last to the first, so that each family changes values the one before set.
    for (int index = (int) families.size() - 1; index >= 0; --index)
    {
        setPlain ("family", (float) index);
        // The preset's values have to be in the parameters before readParams() is called, so this
        // step cannot move below it.
        processor.applyPendingFamilyNow();
        const auto params = processor.readParams();
        for (const auto& [field, familyField] : familyFields)
        {
            const float loaded = families[(size_t) index].*familyField;
            // The tolerance grows with the value to absorb float rounding on the way through 0..1:
            // 8000 may be off by 0.01 + 0.08 = 0.09, while 0.45 gets little more than 0.01.
            EXPECT_NEAR (params.*field, loaded, 0.01f + 1e-5f * std::abs (loaded)) << "family " << index;
        }
    }
}

TEST (ParameterRows, CoverTheSettingsOnceEachAndTheCoupledInTheFamilyRecordsOrder)
{
    // Member pointers have no order, so each field counts the rows that feed it.
    const auto table = kavo::parameterTable();
    // A count of exactly one catches a missing row as well as a field fed twice. Together with the
    // totals further down it makes lists and table match one to one.
    for (const auto& [id, field] : floatFields)
        EXPECT_EQ (std::count_if (table.begin(), table.end(), [f = field] (auto& row) { return row.value == f; }), 1)
            << id;
    for (const auto& [id, field] : switchFields)
        EXPECT_EQ (std::count_if (table.begin(), table.end(), [f = field] (auto& row) { return row.on == f; }), 1)
            << id;
    // The detector is neither a float nor a bool, so its row points at the field through a third
    // member.
    EXPECT_EQ (std::count_if (table.begin(), table.end(), [] (auto& row) { return row.detector == &P::detector; }), 1);
    // And no row feeds a field the lists above leave out.
    EXPECT_EQ (std::count_if (table.begin(), table.end(), [] (auto& row) { return row.value != nullptr; }),
               (std::ptrdiff_t) std::size (floatFields));
    EXPECT_EQ (std::count_if (table.begin(), table.end(), [] (auto& row) { return row.on != nullptr; }),
               (std::ptrdiff_t) std::size (switchFields));

    std::vector<std::string> coupled;
    for (const auto* row : kavo::familyCoupledRows())
        coupled.push_back (row->id);
    // Comparing whole vectors fails on a missing, an extra or a moved row alike.
    const std::vector<std::string> recordOrder { "focusLo",  "focusHi", "sensitivity", "sharpness",
                                                 "speed",    "lowFreq", "lowTighten",  "presenceHz",
                                                 "presence", "air",     "density",     "resDepth" };
    EXPECT_EQ (coupled, recordOrder);
}

TEST (ParameterRows, UnknownIdFindsNoRowAndLeavesAKnobUnbound)
{
    // The id is one letter longer than a real one, so a lookup that matched on the beginning of
    // the text would fail here.
    EXPECT_EQ (kavo::findParameter ("focusLow"), nullptr);
    ASSERT_NE (kavo::findParameter ("focusLo"), nullptr);
    EXPECT_STREQ (kavo::findParameter ("focusLo")->name, "Focus basso");

    SednaProcessor processor;
    // Declared before the knob, so it exists while the knob's constructor runs with the unknown id
    // and outlives the knob.
    const testassertions::Expected fromTheMissingId ("Attachments.h");
    Knob knob (processor.apvts, "focusLow", "Focus", false);
    EXPECT_EQ (knob.attachment, nullptr);
    // With no parameter bound there is no default value for a double click to return to.
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());
}

} // namespace
