/*
 * Checks that choosing a family loads its twelve coupled values, and when it must not. A change of
 * the family parameter only leaves an index in pendingFamily; applying it later on the message
 * thread writes the values, each in a gesture of its own, and sets the index back to -1. Most
 * tests do that second step by hand through the fixture, then compare the parameters with the
 * preset table and the recorder's events with the gestures a host should see. One test uses a real
 * audio thread and message loop instead, and two restore a state, whose values must win over the
 * family's.
 */
#include "AudioThreadCost.h"
#include "HostRecorder.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

namespace
{

// Paired by position with coupledValues, and also the order in which the gestures are expected.
// Entry 4 is speed in both lists; a change to one needs the same change in the other.
const char* const coupledIds[] = { "focusLo",    "focusHi",    "sensitivity", "sharpness", "speed",   "lowFreq",
                                   "lowTighten", "presenceHz", "presence",    "air",       "density", "resDepth" };

std::array<float, 12> coupledValues (const kavofr::FamilyPreset& f)
{
    return { f.focusLo,    f.focusHi,    f.sensitivity, f.sharpness, f.speed,   f.lowFreq,
             f.lowTighten, f.presenceHz, f.presence,    f.air,       f.density, f.resDepth };
}

class FamilyCoupling : public ::testing::Test
{
protected:
    // The recorder knows the processor from the start but hears nothing until record() adds it, so
    // a test can leave its own preparations out of the events.
    void SetUp() override { recorder.processor = &processor; }
    // The recorder is declared after the processor and so destroyed before it; left in place, the
    // processor would hold a dangling listener. Removing one that was never added does nothing.
    void TearDown() override { processor.removeListener (&recorder); }

    void record() { processor.addListener (&recorder); }
    // What the message loop would do next with a pending family, done now.
    void runMessageLoop() { processor.applyPendingFamilyNow(); }

    // Goes through the parameter as a host would, which takes a normalised value, hence the
    // conversion. The twelve values do not move until the message loop's step.
    void chooseFamily (int index)
    {
        auto* family = processor.apvts.getParameter ("family");
        family->setValueNotifyingHost (family->convertTo0to1 ((float) index));
    }

    float plain (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void expectCoupledValues (const std::array<float, 12>& expected)
    {
        for (size_t i = 0; i < expected.size(); ++i)
        {
            auto* parameter = processor.apvts.getParameter (coupledIds[i]);
            // A parameter holds what its range makes of a value, so the expected one makes the
            // same trip to 0..1 and back before the comparison.
            const float quantised = parameter->convertFrom0to1 (parameter->convertTo0to1 (expected[i]));
            EXPECT_NEAR (plain (coupledIds[i]), quantised, 1e-3f) << coupledIds[i];
        }
    }

    SednaProcessor processor;
    HostRecorder recorder;
};

TEST_F (FamilyCoupling, ChoosingAFamilyLoadsTwelveValuesEachInItsOwnGesture)
{
    chooseFamily (4);
    // Recording starts after the choice, so the change of the family parameter itself is not among
    // the events.
    record();
    runMessageLoop();

    // Three values written out as numbers, so that the test does not rest on the table alone.
    EXPECT_NEAR (plain ("speed"), 0.75f, 1e-6f);
    EXPECT_NEAR (plain ("focusHi"), 10000.0f, 0.01f);
    EXPECT_NEAR (plain ("resDepth"), 7.0f, 1e-4f);
    expectCoupledValues (coupledValues (kavofr::familyPresets()[4]));

    // Each gesture closes before the next one opens: begin focusLo, set focusLo, end focusLo, then
    // focusHi, 36 events in all.
    std::vector<std::string> expected;
    for (const char* id : coupledIds)
        for (const char* step : { "begin ", "set ", "end " })
            expected.push_back (step + std::string (id));
    EXPECT_EQ (recorder.events, expected);
    EXPECT_EQ (processor.pendingFamily.load(), -1);
}

// pendingFamily holds a single index, so 5 replaces 3. Applying both would give 72 events instead
// of 36.
TEST_F (FamilyCoupling, ChoicesBeforeTheMessageLoopRunsCollapseIntoTheLast)
{
    chooseFamily (3);
    chooseFamily (5);
    record();
    runMessageLoop();

    expectCoupledValues (coupledValues (kavofr::familyPresets()[5]));
    EXPECT_EQ (recorder.events.size(), 36u) << "one pass of twelve gestures";
}

TEST_F (FamilyCoupling, IndexOutsideTheTableLoadsTheRecordDefaults)
{
    // Calls the listener directly, past the parameter and its range, to get an index the table
    // does not have.
    processor.parameterChanged ("family", 9.0f);
    runMessageLoop();
    expectCoupledValues ({ 120.0f, 9000.0f, 0.5f, 0.5f, 0.5f, 160.0f, -2.0f, 3000.0f, 3.0f, 2.5f, 0.5f, 9.0f });
}

TEST_F (FamilyCoupling, OtherParametersAreNotCoupled)
{
    // 4 would be a valid family index, so this fails if the listener looks at the value without
    // checking the id.
    processor.parameterChanged ("speed", 4.0f);
    record();
    runMessageLoop();
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (processor.pendingFamily.load(), -1);
}

// The parameters that came after the families (the detector, the delta switch, the mix) keep
// what the user set through every family.
TEST_F (FamilyCoupling, ChoosingAFamilyLeavesTheLaterParametersAlone)
{
    const std::pair<const char*, float> set[] = { { "detector", 1.0f }, { "delta", 1.0f }, { "mix", 0.3f } };
    for (const auto& [id, value] : set)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    // The three values are set once, before the loop, so a family that touches one is named in the
    // failure.
    for (int family = 1; family < (int) kavofr::familyPresets().size(); ++family)
    {
        chooseFamily (family);
        runMessageLoop();
        for (const auto& [id, value] : set)
            EXPECT_NEAR (plain (id), value, 1e-6f) << id << " after family " << family;
    }
    // Without this the loop above would pass even if no family were ever applied.
    chooseFamily (2);
    runMessageLoop();
    EXPECT_NEAR (plain ("resDepth"), 10.0f, 1e-4f) << "the family itself was loaded";
}

// The edits, 0.2 and 5000, are far from family 4's own 0.75 and 10000, so loading the family again
// after the restore would show. resDepth is left unedited and keeps the family's 7.
TEST_F (FamilyCoupling, RestoredSessionKeepsItsEditedValues)
{
    chooseFamily (4);
    runMessageLoop();
    auto* speed = processor.apvts.getParameter ("speed");
    speed->setValueNotifyingHost (speed->convertTo0to1 (0.2f));
    auto* focusHi = processor.apvts.getParameter ("focusHi");
    focusHi->setValueNotifyingHost (focusHi->convertTo0to1 (5000.0f));
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    auto restored = std::make_unique<SednaProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored->pendingFamily.load(), -1) << "the restored family is not queued";
    // With nothing queued this must change nothing.
    restored->applyPendingFamilyNow();

    EXPECT_NEAR (restored->apvts.getRawParameterValue ("speed")->load(), 0.2f, 1e-6f);
    EXPECT_NEAR (restored->apvts.getRawParameterValue ("focusHi")->load(), 5000.0f, 0.05f);
    EXPECT_NEAR (restored->apvts.getRawParameterValue ("resDepth")->load(), 7.0f, 1e-4f);
    EXPECT_EQ (juce::roundToInt (restored->apvts.getRawParameterValue ("family")->load()), 4);
}

// A host's automation of the family arrives on its audio thread (the VST3 wrapper sets the
// parameter there, before the block). That thread only notes the family: its block posts no
// message (the framework's message queue locks and may grow), so it takes no lock beyond the
// ones any parameter's change takes (the framework's parameter locks its listener lists) and
// allocates nothing. The message thread then loads the family's values as the host sees them.
TEST_F (FamilyCoupling, AFamilyAutomatedOnTheAudioThreadIsLoadedOnTheMessageThread)
{
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Measures the parameter change and the block after it together, as one piece of work on an
    // audio thread.
    const auto blockChanging = [&] (const char* id, float normalised) {
        auto* parameter = processor.apvts.getParameter (id);
        return testthreads::costOnAnAudioThread ([&] {
            parameter->setValueNotifyingHost (normalised);
            buffer.clear();
            processor.processBlock (buffer, midi);
        });
    };
    blockChanging ("lift", 0.3f); // the first block's own work
    // The yardstick for locks: what an ordinary parameter's change costs once the first block is
    // over.
    const auto anyChange = blockChanging ("lift", 0.7f);

    auto* family = processor.apvts.getParameter ("family");
    for (int index : { 4, 1, 6 })
    {
        // Detached during the measured block, so that neither the recorder's own work nor the
        // family's own change is counted.
        processor.removeListener (&recorder);
        recorder.events.clear();
        const auto cost = blockChanging ("family", family->convertTo0to1 ((float) index));
        if (LockCallCounter::available())
        {
            EXPECT_LE (cost.locks, anyChange.locks) << "family " << index;
        }
        EXPECT_EQ (cost.heapCalls, 0) << "family " << index;
        EXPECT_EQ (processor.pendingFamily.load(), index) << "noted, not applied, on the audio thread";

        record();
        // Here the real message loop has to fetch the family; nothing in the test applies it.
        EXPECT_TRUE (testthreads::runMessageLoopUntil ([&] { return processor.pendingFamily.load() < 0; }))
            << "family " << index << " was never fetched";
        expectCoupledValues (coupledValues (kavofr::familyPresets()[(size_t) index]));
        EXPECT_EQ (recorder.events.size(), 36u) << "twelve gestures reach the host";
    }
}

// A host restores a state right after a family change, before the message loop has run.
TEST_F (FamilyCoupling, RestoreRightAfterAFamilyChangeKeepsEveryRestoredValue)
{
    // A state with every parameter but the family moved to 0.389 of its range, so the family's
    // values and the restored ones can be told apart.
    SednaProcessor donor;
    for (auto* parameter : donor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId->paramID != "family")
            parameter->setValueNotifyingHost (0.389f);
    runMessageLoop();
    juce::MemoryBlock saved;
    donor.getStateInformation (saved);

    // Family 6 is still pending when the state arrives. If the restore left it so, the next step
    // would write its twelve values over the restored ones.
    chooseFamily (6);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    runMessageLoop();

    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        // Compared exactly: the restored value has to be the same float as the donor's.
        EXPECT_EQ (plain (id.toRawUTF8()), donor.apvts.getRawParameterValue (id)->load()) << id;
    }
}

} // namespace
