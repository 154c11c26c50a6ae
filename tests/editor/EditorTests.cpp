/*
 * Drives the plugin window without a host and checks what it shows and what it passes on. Most
 * tests go through a fixture that owns a processor and an editor whose timer is stopped, so the
 * status line, button faces and meters move on only when a test calls timerCallback. Input arrives
 * as posted clicks, as slider or box changes with synchronous notification, or as values stored
 * straight into the engine's atomics; results are read back from the controls, the parameters or a
 * painted image. The usual order is therefore act, process a block where the engine has to
 * respond, tick, then look. Time limits are tested by moving the editor's stored deadlines rather
 * than by waiting.
 */
#include "AudioFiles.h"
#include "CaseNames.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

// The two status sentences are spelled out here and compared whole, so a change of wording in the
// window has to be made here too.
const juce::String listeningText = "In ascolto: suona qualche frase tipica dello strumento, poi premi STOP.";
const juce::String noProfileText = "Nessun profilo: lavora solo il taglio dinamico. Premi LEARN per crearne uno.";

// Gives a profile with two neighbouring bands set and the rest zero: 6 dB puts 6 in band 100 and 3
// in band 101. With 0 the result equals an empty profile.
kavofr::Profile profileWithLargestBand (float db)
{
    kavofr::Profile profile {};
    profile[100] = db;
    profile[101] = db / 2.0f;
    return profile;
}

// A real click, delivered the way the framework delivers one: as a posted message, waited for with a deadline.
void click (juce::Button& button)
{
    // Set from inside the wrapped handler; it is what ends the wait below, so a click that has
    // arrived is not held up until the deadline.
    bool delivered = false;
    // A copy, needed twice: the wrapper calls it so that the button still does its work, and it is
    // put back at the end. It may be empty, hence the check before the call.
    const auto handler = button.onClick;
    button.onClick = [&] {
        delivered = true;
        if (handler)
            handler();
    };
    // Only posts a message. Nothing has happened to the button when this returns, so the message
    // loop has to run before a test may look at the effect.
    button.triggerClick();
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Runs the loop in slices of one millisecond, so the flag is looked at often and at most five
    // seconds are spent on a click that does not come.
    while (! delivered && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    // The wrapper refers to this function's locals, so it has to be off the button before they go
    // out of scope, also when the wait timed out.
    button.onClick = handler;
    EXPECT_TRUE (delivered) << "the click never arrived";
}

// The editor over a fresh processor; its timer is stopped so that each test ticks by hand.
class EditorTest : public ::testing::Test
{
protected:
    // click runs the message loop, where a live timer could tick between two steps of a test and
    // change the status line or the meters early.
    EditorTest() { editor.stopTimer(); }

    juce::String status() const { return editor.statusLabel.getText(); }

    // Declaration order matters: the editor is built on the processor and is destroyed before it,
    // and engine is only a reference into the processor.
    SednaProcessor processor;
    kavofr::Engine& engine = processor.engine;
    SednaEditor editor { processor };
};

// Collects the rectangles under the names the placement table uses. Knobs go by their parameter's
// id; entries ending in Area are plain rectangles kept by the editor, not components.
std::map<std::string, juce::Rectangle<int>> placedBounds (const SednaEditor& e)
{
    return {
        { "logo", e.logo.getBounds() },
        { "familyBox", e.familyBox.getBounds() },
        { "detectorBox", e.detectorBox.getBounds() },
        { "levelMatchToggle", e.levelMatchToggle.getBounds() },
        { "lowLatencyToggle", e.lowLatencyToggle.getBounds() },
        { "bypassToggle", e.bypassToggle.getBounds() },
        { "spectrum", e.spectrum.getBounds() },
        { "controlArea", e.controlArea },
        { "resonanceArea", e.resonanceArea },
        { "presenceArea", e.presenceArea },
        { "levelsArea", e.levelsArea },
        { "profileArea", e.profileArea },
        { "noiseArea", e.noiseArea },
        { "lift", e.liftKnob.getBounds() },
        { "density", e.densityKnob.getBounds() },
        { "resDepth", e.resDepthKnob.getBounds() },
        { "sensitivity", e.sensitivityKnob.getBounds() },
        { "sharpness", e.sharpnessKnob.getBounds() },
        { "speed", e.speedKnob.getBounds() },
        { "focusLo", e.focusLoKnob.getBounds() },
        { "focusHi", e.focusHiKnob.getBounds() },
        { "presence", e.presenceKnob.getBounds() },
        { "presenceHz", e.presenceHzKnob.getBounds() },
        { "air", e.airKnob.getBounds() },
        { "lowTighten", e.lowTightenKnob.getBounds() },
        { "lowFreq", e.lowFreqKnob.getBounds() },
        { "inputTrim", e.inputTrimKnob.getBounds() },
        { "gain", e.gainKnob.getBounds() },
        { "ceiling", e.ceilingKnob.getBounds() },
        { "output", e.outputKnob.getBounds() },
        { "meterArea", e.meterArea },
        { "noise", e.noiseKnob.getBounds() },
        { "noiseThresh", e.noiseThreshKnob.getBounds() },
        { "noiseBarArea", e.noiseBarArea },
        { "statusLabel", e.statusLabel.getBounds() },
        { "learnButton", e.learnButton.getBounds() },
        { "profileAmt", e.profileAmtKnob.getBounds() },
        { "useProfileToggle", e.useProfileToggle.getBounds() },
        { "saveButton", e.saveButton.getBounds() },
        { "loadButton", e.loadButton.getBounds() },
        { "clearButton", e.clearButton.getBounds() },
        { "deltaToggle", e.deltaToggle.getBounds() },
        { "mix", e.mixKnob.getBounds() },
    };
}

// Pins the layout to the pixel. Moving or adding a control means changing both placedBounds and
// the table, since the counts are compared before the rows.
TEST_F (EditorTest, EveryControlAndSectionLandsOnItsPlaceInTheFixedWindow)
{
    struct Placement
    {
        // Has to match a key of placedBounds exactly: the lookup uses at, which throws for an
        // unknown name.
        const char* item;
        // Given as x, y, width, height. The upper resonance knobs start at 288, 386 and 484 and
        // are 98 wide, so they touch without overlapping and end at 582, inside an area that ends
        // at 590.
        juce::Rectangle<int> bounds;
    };
    // One row per line reads as a table.
    // clang-format off
    const Placement table[] = {
        { "logo", { 20, 13, 139, 34 } },           { "familyBox", { 539, 14, 220, 30 } },
        { "levelMatchToggle", { 775, 12, 165, 34 } }, { "lowLatencyToggle", { 950, 12, 130, 34 } },
        { "bypassToggle", { 1090, 12, 90, 34 } },  { "spectrum", { 20, 58, 1160, 200 } },
        { "controlArea", { 20, 270, 250, 354 } },  { "resonanceArea", { 280, 270, 310, 354 } },
        { "presenceArea", { 600, 270, 310, 354 } }, { "levelsArea", { 920, 270, 260, 354 } },
        { "profileArea", { 20, 640, 790, 100 } },  { "noiseArea", { 820, 640, 360, 100 } },
        { "lift", { 30, 300, 230, 205 } },         { "density", { 90, 519, 110, 101 } },
        { "resDepth", { 288, 300, 98, 148 } },     { "sensitivity", { 386, 300, 98, 148 } },
        { "sharpness", { 484, 300, 98, 148 } },    { "speed", { 288, 460, 98, 148 } },
        { "focusLo", { 386, 460, 98, 148 } },      { "focusHi", { 484, 460, 98, 148 } },
        { "presence", { 608, 300, 98, 148 } },     { "presenceHz", { 706, 300, 98, 148 } },
        { "air", { 804, 300, 98, 148 } },          { "lowTighten", { 608, 460, 98, 148 } },
        { "lowFreq", { 706, 460, 98, 148 } },      { "inputTrim", { 930, 300, 120, 104 } },
        { "gain", { 1050, 300, 120, 104 } },       { "ceiling", { 930, 414, 120, 104 } },
        { "output", { 1050, 414, 120, 104 } },     { "meterArea", { 930, 532, 240, 84 } },
        { "noise", { 830, 664, 80, 74 } },         { "noiseThresh", { 910, 664, 80, 74 } },
        { "noiseBarArea", { 998, 668, 172, 66 } }, { "statusLabel", { 180, 640, 620, 24 } },
        { "learnButton", { 32, 685, 90, 34 } },    { "profileAmt", { 132, 670, 80, 64 } },
        { "useProfileToggle", { 218, 688, 120, 28 } }, { "saveButton", { 348, 687, 120, 30 } },
        { "loadButton", { 476, 687, 120, 30 } },   { "clearButton", { 604, 687, 90, 30 } },
        { "detectorBox", { 472, 273, 110, 20 } }, // in the RISONANZE title strip, above its knobs
        { "deltaToggle", { 30, 519, 60, 101 } },  // in CONTROLLO, either side of the density knob
        { "mix", { 200, 519, 60, 101 } },
    };
    // clang-format on

    EXPECT_EQ (editor.getBounds().getWidth(), 1200);
    EXPECT_EQ (editor.getBounds().getHeight(), 740);
    EXPECT_FALSE (editor.isResizable());

    const auto placed = placedBounds (editor);
    // Equal counts together with a successful lookup for each row mean that no entry is left
    // unchecked, as long as the table names nothing twice.
    ASSERT_EQ (placed.size(), std::size (table));
    for (const auto& row : table)
        EXPECT_EQ (placed.at (row.item), row.bounds) << row.item;
}

// Each knob's member with the parameter its caption names, written out here on their own.
std::vector<std::pair<const char*, Knob*>> knobsByParameter (SednaEditor& e)
{
    // The pointers lead into the editor passed in, so the list must not outlive it.
    return { { "lift", &e.liftKnob },
             { "inputTrim", &e.inputTrimKnob },
             { "gain", &e.gainKnob },
             { "resDepth", &e.resDepthKnob },
             { "sensitivity", &e.sensitivityKnob },
             { "sharpness", &e.sharpnessKnob },
             { "speed", &e.speedKnob },
             { "focusLo", &e.focusLoKnob },
             { "focusHi", &e.focusHiKnob },
             { "lowTighten", &e.lowTightenKnob },
             { "lowFreq", &e.lowFreqKnob },
             { "presence", &e.presenceKnob },
             { "presenceHz", &e.presenceHzKnob },
             { "air", &e.airKnob },
             { "density", &e.densityKnob },
             { "ceiling", &e.ceilingKnob },
             { "output", &e.outputKnob },
             { "profileAmt", &e.profileAmtKnob },
             { "noise", &e.noiseKnob },
             { "noiseThresh", &e.noiseThreshKnob },
             { "mix", &e.mixKnob } };
}

// Works in two passes: first the ids that have a knob must be exactly the continuous ones in the
// parameter table, then each knob is moved and the whole set of continuous values is compared
// before and after. A knob bound to the wrong parameter fails twice, once for the value that moved
// and once for the one that did not.
TEST_F (EditorTest, EveryContinuousParameterHasOneKnobThatMovesOnlyIt)
{
    const auto knobs = knobsByParameter (editor);
    std::set<std::string> continuous;
    // value is a pointer to a member of what readParams returns. Rows where it is null have no
    // such member to compare and are left out here and in the loop below.
    for (const auto& row : kavo::parameterTable())
        if (row.value != nullptr)
            continuous.insert (row.id);
    std::set<std::string> knobIds;
    for (const auto& [id, knob] : knobs)
        knobIds.insert (id);
    EXPECT_EQ (knobIds, continuous);

    for (const auto& [id, knob] : knobs)
    {
        // Read afresh for each knob, because the knobs before it have already moved their own
        // parameters.
        const auto before = processor.readParams();
        auto& slider = knob->slider;
        // Goes 30 % of the way from the lowest to the highest value, for example to 0.3 on a range
        // from 0 to 1. The check needs a value other than the current one, so a default placed
        // exactly there would make the test fail.
        slider.setValue (slider.getMinimum() + 0.3 * (slider.getMaximum() - slider.getMinimum()),
                         juce::sendNotificationSync);
        const auto after = processor.readParams();
        for (const auto& row : kavo::parameterTable())
        {
            if (row.value == nullptr)
                continue;
            // Both sides are yes or no: the value changed, and the row is this knob's own. They
            // must agree, which covers the moved parameter and the untouched ones in one line. The
            // std::string makes it a comparison of text rather than of pointers.
            EXPECT_EQ (after.*row.value != before.*row.value, row.id == std::string (id))
                << row.id << " by the knob of " << id;
        }
    }
}

// The button's face is not switched by the click but read from the engine's running flag on a
// tick, so command, flag and face are checked separately at each stage.
TEST_F (EditorTest, LearnSendsStartThenStopAndTheFaceFollowsTheEngineOnTheNextTick)
{
    click (editor.learnButton);
    // No block is processed in this test, so the command stays where the click left it: 1 for
    // start here, 2 for stop below.
    EXPECT_EQ (engine.learnCommand.load(), 1);
    // Already up without any audio, so it is the click that raises it. The next tick can then show
    // STOP even if the host is not playing.
    EXPECT_TRUE (engine.learnRunning.load());
    EXPECT_FALSE (editor.learnButton.getToggleState()) << "a click never toggles the button by itself";
    EXPECT_EQ (editor.learnButton.getButtonText(), "LEARN");

    editor.timerCallback();
    EXPECT_EQ (editor.learnButton.getButtonText(), "STOP");
    EXPECT_TRUE (editor.learnButton.getToggleState());

    click (editor.learnButton);
    EXPECT_EQ (engine.learnCommand.load(), 2);
    EXPECT_TRUE (editor.learnButton.getToggleState()) << "still on until the engine ends the pass";

    // Without audio nothing carries out the stop command, so the test lowers the flag itself.
    engine.learnRunning.store (false); // the engine finishing the pass
    editor.timerCallback();
    EXPECT_EQ (editor.learnButton.getButtonText(), "LEARN");
    EXPECT_FALSE (editor.learnButton.getToggleState());
}

// Follows a profile from a saved state through the two clicks that clear it and on into the
// engine. It builds its own processor instead of using the fixture, because the state is restored
// before the editor is made.
TEST (EditorProfile, CancellaEmptiesARestoredProfileAndClearsItsName)
{
    // Lives outside the inner scope so that the state outlasts the processor that wrote it; what
    // is restored below can come only from these bytes.
    juce::MemoryBlock state;
    {
        SednaProcessor saved;
        saved.installProfile (profileWithLargestBand (6.0f));
        saved.setProfileName ("Violino");
        saved.getStateInformation (state);
    }
    SednaProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (2, 512);
    juce::MidiBuffer midi;
    silence.clear();
    // One block gives the engine the chance to take up the restored profile. The last check of the
    // test, that the engine has none, would prove nothing if it had none here.
    processor.processBlock (silence, midi);
    ASSERT_TRUE (processor.engine.hasProfile);

    SednaEditor editor (processor);
    editor.stopTimer();
    editor.timerCallback();
    ASSERT_EQ (editor.statusLabel.getText(), "Profilo: Violino");

    click (editor.clearButton);
    EXPECT_TRUE (kavofr::profileIsPresent (processor.readProfile())) << "the first click only asks";
    EXPECT_EQ (editor.clearButton.getButtonText(), "Conferma");
    editor.timerCallback();
    EXPECT_TRUE (editor.statusLabel.getText().startsWith ("Cancellare il profilo?")) << editor.statusLabel.getText();

    // Clicks count as an answer from this time on. Setting it to now ends the pause at once, and
    // the click that follows comes later than it.
    editor.clearConfirmFrom = juce::Time::getMillisecondCounter(); // the question has been read
    click (editor.clearButton);
    // A value-initialised profile has zero in each band, so this asks that nothing at all is left,
    // which is stricter than the profile merely counting as absent.
    EXPECT_EQ (processor.readProfile(), kavofr::Profile {});
    EXPECT_TRUE (processor.getProfileName().isEmpty());
    EXPECT_EQ (editor.clearButton.getButtonText(), "Cancella");
    editor.timerCallback();
    EXPECT_EQ (editor.statusLabel.getText(), noProfileText);

    // processBlock works in place, so the buffer is emptied again before it serves as silence a
    // second time.
    silence.clear();
    processor.processBlock (silence, midi);
    EXPECT_FALSE (processor.engine.hasProfile) << "the engine adopts the empty profile";
}

// A double click (or a held key) on "Cancella" must not answer its own question.
TEST_F (EditorTest, AClickTooSoonAfterTheClearingQuestionDoesNotClear)
{
    processor.installProfile (profileWithLargestBand (6.0f));
    processor.setProfileName ("Violino");
    click (editor.clearButton);
    ASSERT_EQ (editor.clearButton.getButtonText(), "Conferma");
    EXPECT_GT (editor.clearConfirmFrom, juce::Time::getMillisecondCounter()) << "a pause before an answer counts";

    // A minute ahead is far more than the five seconds a click may take to arrive, so this click
    // is too early even on a slow machine.
    editor.clearConfirmFrom = juce::Time::getMillisecondCounter() + 60000; // still the double click's second half
    click (editor.clearButton);
    EXPECT_TRUE (kavofr::profileIsPresent (processor.readProfile()));
    EXPECT_EQ (processor.getProfileName(), "Violino");
    EXPECT_EQ (editor.clearButton.getButtonText(), "Conferma") << "the question still stands";
    editor.timerCallback();
    EXPECT_TRUE (status().startsWith ("Cancellare il profilo?")) << status();

    editor.clearConfirmFrom = juce::Time::getMillisecondCounter(); // a considered click
    click (editor.clearButton);
    EXPECT_EQ (processor.readProfile(), kavofr::Profile {});
}

// The deadline is moved into the past instead of waited for. The tick is what withdraws the
// question, and the next click then starts over with a new one, so the profile survives two
// clicks.
TEST_F (EditorTest, AnUnansweredClearingRequestLapsesAndKeepsTheProfile)
{
    processor.installProfile (profileWithLargestBand (6.0f));
    processor.setProfileName ("Violino");
    click (editor.clearButton);
    ASSERT_EQ (editor.clearButton.getButtonText(), "Conferma");

    editor.clearConfirmUntil = 1; // long past: the request has lapsed
    editor.timerCallback();
    EXPECT_EQ (editor.clearButton.getButtonText(), "Cancella");

    click (editor.clearButton); // asks again rather than clearing
    EXPECT_TRUE (kavofr::profileIsPresent (processor.readProfile()));
    EXPECT_EQ (processor.getProfileName(), "Violino");
}

// A fresh processor has no profile, so the first click goes straight to a notice, and the button
// keeps its ordinary text instead of asking for confirmation.
TEST_F (EditorTest, ClearingWithoutAProfileSaysThereIsNoneAndAsksNothing)
{
    click (editor.clearButton);
    EXPECT_EQ (editor.clearButton.getButtonText(), "Cancella");
    editor.timerCallback();
    EXPECT_EQ (status(), "Nessun profilo da cancellare.");
}

// LEARN then STOP over silence, through the engine: the status line says that nothing was heard.
TEST_F (EditorTest, ALearnPassOverSilenceSaysNothingWasHeard)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (2, 512);
    juce::MidiBuffer midi;
    silence.clear();

    click (editor.learnButton);
    // 40 blocks of 512 samples are 20480 samples, about 0.43 seconds at 48 kHz.
    for (int block = 0; block < 40; ++block)
        processor.processBlock (silence, midi);
    click (editor.learnButton);
    // The stop click only leaves a command; this further block lets the engine act on it. If the
    // pass were still running, the tick below would show the listening text instead of the result.
    processor.processBlock (silence, midi);
    ASSERT_FALSE (engine.learnRunning.load());

    editor.timerCallback();
    // The first argument says whether the pass heard sound, the second whether there is a profile.
    // Here both are false.
    EXPECT_EQ (status(), SednaEditor::learnResultNotice (false, false));
    EXPECT_TRUE (status().startsWith ("LEARN non ha sentito nulla")) << status();
}

// LEARN then STOP over what the pass cannot hear, with a profile already there: the profile and its
// name stay, and the status line says so before it names the profile again.
struct UnheardPass
{
    const char* label;
    float toneHz; // 0: silence
};
// GoogleTest finds this overload through the type's namespace and prints the label for a case
// instead of its raw bytes.
void PrintTo (const UnheardPass& c, std::ostream* os) { *os << c.label; }

class EditorUnheardPass : public EditorTest, public ::testing::WithParamInterface<UnheardPass>
{
};

// Plays a signal from before the pass until after it, then checks four things that must have
// stayed: the bands, the engine's use of them, the name and, once the notice has run out, the
// usual status line.
TEST_P (EditorUnheardPass, KeepsTheEarlierProfileAndSaysSo)
{
    const auto earlier = profileWithLargestBand (6.0f);
    processor.installProfile (earlier);
    processor.setProfileName ("Violino");
    // setValueNotifyingHost takes a value from 0 to 1, hence the conversion. With the focus
    // starting at 2000 Hz, the 110 Hz case lies far below it.
    processor.apvts.getParameter ("focusLo")->setValueNotifyingHost (
        processor.apvts.getParameter ("focusLo")->convertTo0to1 (2000.0f));
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // Kept across blocks so that the sine runs on without a break. One period of 110 Hz is about
    // 436 samples and does not fit a block of 512, so starting again at zero would put a jump, and
    // with it broadband sound, at each block's edge.
    double phase = 0.0;
    const auto play = [&] {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x = (float) (0.5 * std::sin (phase));
            // At 110 Hz the phase grows by about 0.0144 radians a sample. At 0 Hz it stays at
            // zero, so the same code gives exact silence.
            phase += 2.0 * juce::MathConstants<double>::pi * GetParam().toneHz / 48000.0;
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }
        // The block is filled anew before this call each time, since processing overwrites it.
        processor.processBlock (block, midi);
    };

    // 20 blocks last about 0.21 seconds; the 60 blocks of the pass itself last 0.64.
    for (int b = 0; b < 20; ++b)
        play(); // the tone's onset, broadband, is over before the pass starts
    click (editor.learnButton);
    for (int b = 0; b < 60; ++b)
        play();
    click (editor.learnButton);
    play();
    ASSERT_FALSE (engine.learnRunning.load());

    editor.timerCallback();
    EXPECT_EQ (processor.readProfile(), earlier);
    EXPECT_TRUE (engine.hasProfile) << "the engine keeps using it";
    EXPECT_EQ (processor.getProfileName(), "Violino");
    EXPECT_EQ (status(), SednaEditor::learnResultNotice (false, true));
    EXPECT_TRUE (status().contains ("resta il profilo di prima")) << status();

    // The notice is shown until this time. Setting it to now lets the next tick fall back to the
    // ordinary line without a wait.
    editor.noticeUntil = juce::Time::getMillisecondCounter(); // the message has had its time
    editor.timerCallback();
    EXPECT_EQ (status(), "Profilo: Violino");
}

INSTANTIATE_TEST_SUITE_P (Passes, EditorUnheardPass,
                          ::testing::Values (UnheardPass { "silence", 0.0f },
                                             UnheardPass { "a tone below the focus", 110.0f }),
                          testnames::Printed());

// Sets the flags by hand rather than running audio. profileChanged tells the tick that a pass has
// ended, learnHeard that it heard sound; as no profile is installed, the notice is the one for
// sound without a result.
TEST_F (EditorTest, ALearnPassThatHeardSoundButFoundNoResonanceSaysSo)
{
    engine.learnHeard.store (true); // what a pass over a flat spectrum publishes: sound, no profile
    engine.profileChanged.store (true);
    editor.timerCallback();
    EXPECT_EQ (status(), SednaEditor::learnResultNotice (true, false));
    EXPECT_NE (status(), SednaEditor::learnResultNotice (false, false));
    // A pass that heard sound and left a profile needs no notice, because the status line then
    // shows the profile's name.
    EXPECT_TRUE (SednaEditor::learnResultNotice (true, true).isEmpty());
    EXPECT_NE (SednaEditor::learnResultNotice (false, true), SednaEditor::learnResultNotice (false, false))
        << "a kept profile is worth a word of its own";
}

// The `bypass` parameter and the host's own bypass (which leaves the parameter alone) alike.
class EditorBypass : public EditorTest, public ::testing::WithParamInterface<bool>
{
protected:
    // Takes one of two routes, chosen by the test's parameter: true stores the host's flag in the
    // processor, false moves the plugin's own parameter.
    void setBypassed (bool on)
    {
        if (GetParam())
            processor.hostBypassed.store (on);
        else
            processor.apvts.getParameter ("bypass")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }
};

// No block is processed, so the engine's stored reductions stay as they are throughout. It is the
// editor that has to show zero while bypassed, and the same stored 6 dB is what brings the meter
// back afterwards.
TEST_P (EditorBypass, TheReductionMetersComeToRestAndReturn)
{
    engine.glueReductionDb.store (6.0f);
    engine.limitReductionDb.store (3.0f);
    // The noise bands are stored as negative decibels, while the glue and limit reductions above
    // are stored as positive ones.
    engine.noiseBandReductionDb[1].store (-9.0f);
    engine.inputPeakDb.store (-6.0f);
    editor.timerCallback();
    ASSERT_FLOAT_EQ (editor.meterDisplay[2], 6.0f);

    setBypassed (true);
    // Falling by a quarter of the gap per tick, 9 dB needs 32 ticks to come within 0.001 of zero;
    // 60 leave a wide margin.
    for (int tick = 0; tick < 60; ++tick)
        editor.timerCallback();
    EXPECT_NEAR (editor.meterDisplay[2], 0.0f, 1e-3f) << "glue";
    EXPECT_NEAR (editor.meterDisplay[3], 0.0f, 1e-3f) << "limit";
    EXPECT_NEAR (editor.noiseBarDisplay[1], 0.0f, 1e-3f) << "noise band";
    EXPECT_FLOAT_EQ (editor.meterDisplay[0], -6.0f) << "the input level still shows";
    EXPECT_TRUE (SpectrumView::showsBypass (processor)) << "the spectrum view rests its cuts too";

    setBypassed (false);
    editor.timerCallback();
    EXPECT_FLOAT_EQ (editor.meterDisplay[2], 6.0f) << "back at once";
    EXPECT_FALSE (SpectrumView::showsBypass (processor));
}

// The names are written without spaces because GoogleTest accepts only letters, digits and
// underscores in them.
INSTANTIATE_TEST_SUITE_P (ByParameterOrHost, EditorBypass, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "hostBypass" : "bypassParameter"; });

// The refusal comes before any dialog is made, so the chooser stays null. The reason is shown by
// the next tick and gives way to the ordinary line when its time is up.
TEST_F (EditorTest, SavingWithoutAProfileIsRefusedWithAStatusMessage)
{
    click (editor.saveButton);
    EXPECT_EQ (editor.chooser, nullptr) << "no file dialog for an empty profile";
    editor.timerCallback();
    EXPECT_EQ (status(), "Nessun profilo da salvare: premi LEARN per crearne uno.");

    editor.noticeUntil = juce::Time::getMillisecondCounter(); // the message has had its time
    editor.timerCallback();
    EXPECT_EQ (status(), noProfileText);
}

// The profile dialogs' completions on files that fail: the profile and its name stay, and the status line says why;
// a cancelled dialog says nothing.
struct FileFailure
{
    const char* label;
    // Picks the completion to call: saveProfileTo when true, loadProfileFrom when false.
    bool saving;
    const char* chosen;  // below the test's folder; "" for a cancelled dialog
    const char* content; // written there first, unless null
    // False for the cancelled dialogs, after which the status line must read exactly as before.
    bool saysSo;
};
void PrintTo (const FileFailure& c, std::ostream* os) { *os << c.label; }

class EditorProfileFileFailure : public EditorTest, public ::testing::WithParamInterface<FileFailure>
{
};

// Calls the dialogs' completions directly with a chosen file, so no dialog opens. One body serves
// saving and loading, because the promise is the same: a failure changes the status line and
// nothing else.
TEST_P (EditorProfileFileFailure, KeepsTheProfileAndItsNameAndSaysWhy)
{
    const auto& c = GetParam();
    testaudio::TempFolder temp;
    // Creates a plain file named "a file". A path such as "a file/Violino" then has a file where
    // its folder should be, so saving there must fail.
    ASSERT_TRUE (temp.file ("a file").replaceWithText ("not a folder"));
    // A cancelled file chooser hands over a default-constructed File, so the empty entry is turned
    // into that and not into the test's folder.
    const auto chosen = juce::String (c.chosen).isEmpty() ? juce::File() : temp.file (c.chosen);
    if (c.content != nullptr)
    {
        ASSERT_TRUE (chosen.replaceWithText (c.content));
    }
    const auto earlier = profileWithLargestBand (6.0f);
    processor.installProfile (earlier);
    processor.setProfileName ("Violino");
    // Brings the status line up to date before it is remembered; otherwise the cancelled cases
    // would compare with a line that does not yet name the profile.
    editor.timerCallback();
    const auto before = status();

    if (c.saving)
        editor.saveProfileTo (chosen);
    else
        editor.loadProfileFrom (chosen);
    editor.timerCallback();

    EXPECT_EQ (processor.readProfile(), earlier);
    EXPECT_EQ (processor.getProfileName(), "Violino");
    if (! c.saysSo)
    {
        EXPECT_EQ (status(), before);
        return;
    }
    // Saving puts the profile's own extension on the chosen name, so "a file/Violino" is reported
    // as Violino.sdnp. Loading reports the file as it was chosen.
    const auto expected = c.saving ? SednaEditor::saveFailedNotice (chosen.withFileExtension ("sdnp"))
                                   : SednaEditor::loadFailedNotice (chosen);
    EXPECT_EQ (status(), expected);
    EXPECT_TRUE (status().startsWith (c.saving ? "Profilo non salvato" : "Profilo non caricato")) << status();
    EXPECT_TRUE (status().contains (c.saving ? "Violino.sdnp" : chosen.getFileName())) << status();
}

// The loads fail in different ways: the file is not there, it is XML of another kind, or it is not
// XML at all. The two cancelled cases expect silence.
INSTANTIATE_TEST_SUITE_P (
    Files, EditorProfileFileFailure,
    ::testing::Values (FileFailure { "save into a folder that cannot exist", true, "a file/Violino", nullptr, true },
                       FileFailure { "save cancelled", true, "", nullptr, false },
                       FileFailure { "load a file that vanished", false, "Violino.sdnp", nullptr, true },
                       FileFailure { "load other XML", false, "Sessione.sdnp", "<KavoSedna/>", true },
                       FileFailure { "load a text", false, "Note.sdnp", "appunti", true },
                       FileFailure { "load cancelled", false, "", nullptr, false }),
    testnames::Printed());

// Saving under Violino.txt must write Violino.sdnp and take the name Violino. The file is then
// renamed to Altro.sdnp, so the name found after loading shows whether it came from the file's
// contents or from its name.
TEST_F (EditorTest, ASavedProfileIsNamedAfterItsFileAndALoadedOneAfterItsStoredName)
{
    testaudio::TempFolder temp;
    processor.installProfile (profileWithLargestBand (6.0f));
    editor.saveProfileTo (temp.file ("Violino.txt"));
    EXPECT_EQ (processor.getProfileName(), "Violino");
    // Serves as a check too: the move succeeds only if the save replaced the extension.
    ASSERT_TRUE (temp.file ("Violino.sdnp").moveFileTo (temp.file ("Altro.sdnp")));

    // With the profile gone from the processor, the bands compared below can have come only from
    // the file.
    processor.clearProfile();
    editor.loadProfileFrom (temp.file ("Altro.sdnp"));
    EXPECT_EQ (processor.readProfile(), profileWithLargestBand (6.0f));
    EXPECT_EQ (processor.getProfileName(), "Violino");
    editor.timerCallback();
    EXPECT_EQ (status(), "Profilo: Violino");
}

// The tip the tooltip window shows for a component under the mouse (its own lookup also
// wants a foreground process, which a test run is not).
juce::String tipOf (juce::Component& component)
{
    // Component is not itself a TooltipClient, so the cast looks for one beside it in the object's
    // real type. A component without one gives an empty tip, which the test below reports.
    auto* client = dynamic_cast<juce::TooltipClient*> (&component);
    return client != nullptr ? client->getTooltip() : juce::String();
}

// Every control has its own tip, and the window has a tooltip window to show it.
TEST_F (EditorTest, EveryControlShowsItsOwnTooltip)
{
    EXPECT_EQ (editor.tooltipWindow.getParentComponent(), &editor);

    // Listed by hand, as are the knobs below: a new control has to be added here to have its tip
    // checked.
    std::vector<juce::Component*> controls { &editor.familyBox,        &editor.detectorBox,  &editor.useProfileToggle,
                                             &editor.levelMatchToggle, &editor.bypassToggle, &editor.lowLatencyToggle,
                                             &editor.learnButton,      &editor.saveButton,   &editor.loadButton,
                                             &editor.clearButton,      &editor.deltaToggle };
    for (auto* knob : { &editor.liftKnob,        &editor.inputTrimKnob,  &editor.gainKnob,    &editor.resDepthKnob,
                        &editor.sensitivityKnob, &editor.sharpnessKnob,  &editor.speedKnob,   &editor.focusLoKnob,
                        &editor.focusHiKnob,     &editor.lowTightenKnob, &editor.lowFreqKnob, &editor.presenceKnob,
                        &editor.presenceHzKnob,  &editor.airKnob,        &editor.densityKnob, &editor.ceilingKnob,
                        &editor.outputKnob,      &editor.profileAmtKnob, &editor.noiseKnob,   &editor.noiseThreshKnob,
                        &editor.mixKnob })
    {
        controls.push_back (knob);
        // The slider is a component of its own, so with the mouse over it the tooltip window asks
        // the slider and not the knob around it.
        EXPECT_EQ (tipOf (knob->slider), tipOf (*knob)) << "the slider shows its knob's tip";
    }

    // Equal texts fall together in a set, so it ends up as large as the list only if the tips all
    // differ.
    std::set<juce::String> tips;
    for (auto* control : controls)
    {
        const auto tip = tipOf (*control);
        EXPECT_TRUE (tip.isNotEmpty()) << control->getName();
        tips.insert (tip);
    }
    EXPECT_EQ (tips.size(), controls.size()) << "no two controls share a tip";
    // The text holds an accented letter, which a juce::String has to be given as UTF-8 explicitly.
    EXPECT_EQ (tipOf (editor.lowLatencyToggle),
               juce::String::fromUTF8 ("Acceso: nessuna latenza (si suona dal vivo). Spento: qualità massima con "
                                       "44 ms di latenza compensata dal DAW."));
}

// Checks the offset of one between ids and preset indices in both directions. A ComboBox keeps id
// 0 for no selection, so index 3 has id 4.
TEST_F (EditorTest, FamilyBoxListsThePresetsInOrderWithIdsFromOne)
{
    const auto& presets = kavofr::familyPresets();
    ASSERT_EQ (editor.familyBox.getNumItems(), (int) presets.size());
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        EXPECT_EQ (editor.familyBox.getItemText (i), juce::String::fromUTF8 (presets[(size_t) i].name));
        EXPECT_EQ (editor.familyBox.getItemId (i), i + 1);
    }

    auto* family = processor.apvts.getParameter ("family");
    family->setValueNotifyingHost (family->convertTo0to1 (3.0f));
    // The parameter was changed on the message thread, so the box has followed by now and the
    // message loop need not run.
    EXPECT_EQ (editor.familyBox.getSelectedId(), 4);

    // The box stands at id 4, so this is a real change and gets reported; id 1 is index 0, the
    // value expected next.
    editor.familyBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("family")->load(), 0.0f);
}

TEST_F (EditorTest, DetectorBoxOffersBothDetectorsAndOverlapsNoOtherControl)
{
    ASSERT_EQ (editor.detectorBox.getNumItems(), 2);
    EXPECT_EQ (editor.detectorBox.getItemText (0), "Spettrale");
    EXPECT_EQ (editor.detectorBox.getItemText (1), "Armonico");
    EXPECT_EQ (editor.detectorBox.getSelectedId(), 1);

    editor.detectorBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("detector")->load(), 1.0f);
    // The argument is normalised, and 0 is the lower end of the range, the first entry in the box.
    processor.apvts.getParameter ("detector")->setValueNotifyingHost (0.0f);
    EXPECT_EQ (editor.detectorBox.getSelectedId(), 1);

    const auto box = editor.detectorBox.getBounds();
    EXPECT_TRUE (editor.resonanceArea.contains (box));
    // Goes through the editor's direct children, leaving out the box itself and what is hidden.
    // Rectangles that only share an edge do not count as intersecting, so neighbours may touch.
    for (auto* child : editor.getChildren())
    {
        if (child == &editor.detectorBox || ! child->isVisible())
            continue;
        EXPECT_FALSE (child->getBounds().intersects (box)) << child->getBounds().toString();
    }
}

// The switch and the knob beside the density knob: bound to their parameters, inside the panel,
// over no other control, and the switch shows its state where a knob shows its value.
TEST_F (EditorTest, DeltaSwitchAndMixKnobSitBesideDensityAndDriveTheirParameters)
{
    EXPECT_EQ (editor.deltaToggle.getButtonText(), "Ascolta differenza");
    EXPECT_EQ (editor.mixKnob.label, "Miscela");
    // The element type is spelled out because the two pointers have different types, from which no
    // common one would be deduced.
    for (auto* control : std::initializer_list<juce::Component*> { &editor.deltaToggle, &editor.mixKnob })
    {
        const auto bounds = control->getBounds();
        EXPECT_TRUE (editor.controlArea.contains (bounds)) << bounds.toString();
        for (auto* child : editor.getChildren())
        {
            if (child == control || ! child->isVisible())
                continue;
            EXPECT_FALSE (child->getBounds().intersects (bounds)) << child->getBounds().toString();
        }
    }
    // The look-and-feel reads the word for the on state from this property. Comparing it with the
    // parameter's own text for 1 keeps the switch and the host's display in agreement.
    EXPECT_EQ (editor.deltaToggle.getProperties()[DarkLookAndFeel::stackedOnText].toString(),
               processor.apvts.getParameter ("delta")->getText (1.0f, 0))
        << "the switch shows its state in its parameter's words";

    // Taken before the click, to be compared with a second picture afterwards. The switch is 60 by
    // 101 pixels, so the point (30, 60) is in the middle across and a little below the middle
    // down.
    const auto offFace = editor.deltaToggle.createComponentSnapshot (editor.deltaToggle.getLocalBounds());
    click (editor.deltaToggle);
    EXPECT_TRUE (processor.readParams().delta);
    EXPECT_NE (offFace.getPixelAt (30, 60),
               editor.deltaToggle.createComponentSnapshot (editor.deltaToggle.getLocalBounds()).getPixelAt (30, 60))
        << "the box fills when on";
    // The way back: a change from the host's side has to switch the button off again.
    processor.apvts.getParameter ("delta")->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (editor.deltaToggle.getToggleState());

    // 0.25 can be held exactly as a float. The knob runs in fractions and only its text is in
    // percent, so 0.75 reads as 75 %.
    editor.mixKnob.slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.readParams().mix, 0.25f);
    EXPECT_EQ (editor.mixKnob.slider.getTextFromValue (0.75), "75 %");
}

struct StatusCase
{
    const char* situation;
    bool learning;
    // Handed to profileWithLargestBand, so 0 makes an empty profile.
    float largestBand;
    const char* name;
    juce::String expected;
};

void PrintTo (const StatusCase& c, std::ostream* os) { *os << c.situation; }

class EditorStatus : public EditorTest, public ::testing::WithParamInterface<StatusCase>
{
};

// Sets up the three things the line depends on and ticks once. learnRunning is stored directly, so
// no pass has to be run through the engine.
TEST_P (EditorStatus, LineFollowsLearningProfileAndName)
{
    const auto& c = GetParam();
    processor.installProfile (profileWithLargestBand (c.largestBand));
    processor.setProfileName (c.name);
    engine.learnRunning.store (c.learning);

    editor.timerCallback();
    EXPECT_EQ (status(), c.expected);
}

// The order of precedence shows in the cases: learning wins over an existing profile, and a
// missing profile wins over a name. A largest band of exactly 0.05 still reads as no profile.
INSTANTIATE_TEST_SUITE_P (
    Editor, EditorStatus,
    ::testing::Values (StatusCase { "learning over a profile", true, 6.0f, "Violino", listeningText },
                       StatusCase { "named profile", false, 6.0f, "Violino", "Profilo: Violino" },
                       StatusCase { "unnamed profile", false, 6.0f, "", "Profilo: senza nome" },
                       StatusCase { "largest band exactly 0.05", false, 0.05f, "Violino", noProfileText },
                       StatusCase { "empty profile", false, 0.0f, "", noProfileText }),
    testnames::Printed());

// The tick that sees profileChanged replaces the old name with the one for an unsaved result and
// lowers the flag. The name set by hand afterwards must survive the next tick, which it would not
// if the flag stayed up.
TEST_F (EditorTest, FinishedLearnPassNamesTheProfileOnce)
{
    processor.installProfile (profileWithLargestBand (4.0f)); // what the pass published
    processor.setProfileName ("Violino");
    engine.learnHeard.store (true);
    engine.profileChanged.store (true);

    editor.timerCallback();
    EXPECT_EQ (processor.getProfileName(), "Profilo appreso (non salvato)");
    EXPECT_EQ (status(), "Profilo: Profilo appreso (non salvato)");
    EXPECT_FALSE (engine.profileChanged.load());

    processor.setProfileName ("Violino");
    editor.timerCallback();
    EXPECT_EQ (status(), "Profilo: Violino") << "the notice is consumed";
}

// A rising level is shown in full on the first tick; a falling one is smoothed. From 0 towards -60
// the steps are 15, then a quarter of the remaining 45, then a quarter of 33.75, which gives the
// three expected values.
TEST_F (EditorTest, MetersRiseAtOnceAndCloseAQuarterOfTheGapPerTick)
{
    engine.inputPeakDb.store (0.0f);
    engine.noiseBandReductionDb[2].store (-6.0f);
    editor.timerCallback();
    EXPECT_FLOAT_EQ (editor.meterDisplay[0], 0.0f);
    EXPECT_FLOAT_EQ (editor.noiseBarDisplay[2], 6.0f) << "bars show the size of the reduction";

    engine.inputPeakDb.store (-60.0f);
    for (const float expected : { -15.0f, -26.25f, -34.6875f })
    {
        editor.timerCallback();
        EXPECT_FLOAT_EQ (editor.meterDisplay[0], expected);
    }
}

TEST (EditorMeterText, LevelsAndReductionsReadAsShown)
{
    EXPECT_EQ (SednaEditor::meterValueText (-120.0f, false), "-inf");
    EXPECT_EQ (SednaEditor::meterValueText (-99.0f, false), "-99.0");
    EXPECT_EQ (SednaEditor::meterValueText (-12.34f, false), "-12.3");
    EXPECT_EQ (SednaEditor::meterValueText (3.24f, true), "-3.2 dB");
    EXPECT_EQ (SednaEditor::meterValueText (0.0f, true), "0.0 dB");
    EXPECT_EQ (SednaEditor::meterValueText (0.04f, true), "0.0 dB") << "a reduction too small to show has no sign";
    EXPECT_EQ (SednaEditor::meterValueText (-0.03f, true), "0.0 dB");
}

// The editor's own painting (children left out), at the fixed size.
juce::Image paintedWindow (SednaEditor& editor)
{
    // The last argument clears the image first, so pixels the editor does not paint stay
    // transparent.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    // Calls paint directly, which draws only the editor itself and needs no window on the screen.
    editor.paint (g);
    return image;
}

// Points inside the bar boxes of the meters (x 982 ... 1118), near their left and right ends.
constexpr int barLeftX = 986, barRightX = 1114;
// The meter area starts at y 532 and is 84 high, which gives four rows of 21; these are their
// middle lines, 21 apart.
constexpr int meterCentreY[4] = { 542, 563, 584, 605 }; // IN, OUT, GLUE, LIMIT

// Levels are probed near the left end and reductions near the right, the ends their bars grow
// from, so even a short bar would show.
TEST_F (EditorTest, MetersAreEmptyBeforeAudio)
{
    editor.timerCallback();
    const auto image = paintedWindow (editor);
    const juce::Colour well (0xff0d0e10);
    EXPECT_EQ (image.getPixelAt (barLeftX, meterCentreY[0]), well);
    EXPECT_EQ (image.getPixelAt (barLeftX, meterCentreY[1]), well);
    EXPECT_EQ (image.getPixelAt (barRightX, meterCentreY[2]), well);
    EXPECT_EQ (image.getPixelAt (barRightX, meterCentreY[3]), well);
    EXPECT_EQ (SednaEditor::meterValueText (editor.meterDisplay[0], false), "-inf");
    EXPECT_EQ (SednaEditor::meterValueText (editor.meterDisplay[1], false), "-inf");
}

// Writes the displayed values directly and paints without a tick, since a tick would move them
// towards the engine's values. The level pair straddles the colour limit: -2.9 is marked, while
// exactly -3.0 is not.
TEST_F (EditorTest, MeterColoursMarkTheTopThreeDecibelsAndFullReductions)
{
    editor.meterDisplay[0] = -2.9f;
    editor.meterDisplay[1] = -3.0f;
    editor.meterDisplay[2] = 12.0f;
    editor.meterDisplay[3] = 6.0f;
    const auto image = paintedWindow (editor);

    EXPECT_EQ (image.getPixelAt (barLeftX, meterCentreY[0]), DarkLookAndFeel::accent);
    EXPECT_EQ (image.getPixelAt (barLeftX, meterCentreY[1]), DarkLookAndFeel::accent2);
    EXPECT_EQ (image.getPixelAt (barLeftX, meterCentreY[2]), DarkLookAndFeel::cut) << "12 dB fills the bar";
    // A bar box spans 982 to 1118, 136 pixels. If 12 dB fills it, 6 dB in proportion covers the
    // right half from 1050 on, so the point at 1114 is coloured and the one at 986 is still the
    // empty background.
    EXPECT_EQ (image.getPixelAt (barRightX, meterCentreY[3]), DarkLookAndFeel::cut) << "grows from the right";
    EXPECT_EQ (image.getPixelAt (barLeftX, meterCentreY[3]), juce::Colour (0xff0d0e10));
}

} // namespace
