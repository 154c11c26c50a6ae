// The window's controls and their parameters, as a host drives both: what the user does reaches the host as
// begin, value, end; what the host changes on its audio thread reaches the controls through the message thread,
// and the window costs that thread nothing (no message posted, no lock, no heap call).
#include "AudioThreadCost.h"
#include "CaseNames.h"
#include "HostRecorder.h"
#include "Knob.h"
#include "MouseEvents.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{

class WindowControls : public ::testing::Test
{
protected:
    WindowControls()
    {
        recorder.processor = &processor;
        processor.prepareToPlay (48000.0, 256);
        buffer.clear();
    }
    ~WindowControls() override { processor.removeListener (&recorder); }

    // One block on a thread of its own, with `id` set to `plainValue` before it, as the VST3 wrapper sets an
    // automated parameter on the host's audio thread.
    testthreads::ThreadCost blockChanging (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        const float normalised = parameter->convertTo0to1 (plainValue);
        return testthreads::costOnAnAudioThread ([&] {
            parameter->setValueNotifyingHost (normalised);
            processor.processBlock (buffer, midi);
        });
    }

    void resetToDefault (const char* id)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        processor.applyPendingFamilyNow();
    }

    SednaProcessor processor;
    HostRecorder recorder;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;
};

struct HostChange
{
    const char* id;
    float plainValue;                    // what the host sets
    float (*shown) (const SednaEditor&); // what the window's control shows, in the parameter's units
};

void PrintTo (const HostChange& c, std::ostream* os) { *os << c.id; }

class HostChangesOnTheAudioThread : public WindowControls, public ::testing::WithParamInterface<HostChange>
{
};

bool closeTo (float shown, float expected)
{
    return std::abs (shown - expected) <= 1.0e-4f * (1.0f + std::abs (expected));
}

TEST_P (HostChangesOnTheAudioThread, CostTheAudioThreadNothingWithTheWindowOpenAndReachItsControls)
{
    const auto& c = GetParam();
    const auto withoutWindow = blockChanging (c.id, c.plainValue);
    resetToDefault (c.id);

    SednaEditor editor (processor);
    const float before = c.shown (editor);
    ASSERT_FALSE (closeTo (before, c.plainValue));
    const auto withWindow = blockChanging (c.id, c.plainValue);
    if (LockCallCounter::available())
    {
        EXPECT_EQ (withWindow.locks, withoutWindow.locks) << "the window's controls lock nothing there";
    }
    EXPECT_EQ (withWindow.heapCalls, 0);
    EXPECT_EQ (c.shown (editor), before) << "the control is not touched from the audio thread";

    EXPECT_TRUE (testthreads::runMessageLoopUntil ([&] { return closeTo (c.shown (editor), c.plainValue); }))
        << "the control shows " << c.shown (editor);
}

INSTANTIATE_TEST_SUITE_P (
    Controls, HostChangesOnTheAudioThread,
    ::testing::Values (
        HostChange { "lift", 0.8f, [] (const SednaEditor& e) { return (float) e.liftKnob.slider.getValue(); } },
        HostChange { "focusHi", 12000.0f,
                     [] (const SednaEditor& e) { return (float) e.focusHiKnob.slider.getValue(); } },
        HostChange { "bypass", 1.0f,
                     [] (const SednaEditor& e) { return e.bypassToggle.getToggleState() ? 1.0f : 0.0f; } },
        HostChange { "detector", 1.0f,
                     [] (const SednaEditor& e) { return (float) e.detectorBox.getSelectedItemIndex(); } },
        HostChange { "family", 4.0f,
                     [] (const SednaEditor& e) { return (float) e.familyBox.getSelectedItemIndex(); } }),
    testnames::Printed());

// The family's values, loaded on the message thread, move the window's knobs there.
TEST_F (WindowControls, AFamilyAutomatedOnTheAudioThreadMovesTheCoupledKnobs)
{
    SednaEditor editor (processor);
    const auto& family = kavofr::familyPresets()[4];
    blockChanging ("family", 4.0f);
    EXPECT_TRUE (testthreads::runMessageLoopUntil (
        [&] { return editor.familyBox.getSelectedItemIndex() == 4 && processor.pendingFamily.load() < 0; }));
    EXPECT_NEAR (editor.speedKnob.slider.getValue(), family.speed, 1.0e-4);
    EXPECT_NEAR (editor.focusHiKnob.slider.getValue(), family.focusHi, 0.01);
    EXPECT_NEAR (editor.resDepthKnob.slider.getValue(), family.resDepth, 1.0e-4);
}

// A knob dragged, a switch clicked and a choice made reach the host each as one gesture.
TEST_F (WindowControls, WhatTheUserDoesReachesTheHostAsBeginValuesEnd)
{
    SednaEditor editor (processor);
    processor.addListener (&recorder);

    auto& slider = editor.liftKnob.slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys::leftButtonModifier;
    slider.mouseDown (mouseEventOn (slider, left, 1, centre));
    for (float up : { 10.0f, 20.0f, 40.0f })
        slider.mouseDrag (mouseEventOn (slider, left, 1, centre.translated (0.0f, -up)));
    slider.mouseUp (mouseEventOn (slider, juce::ModifierKeys(), 1, centre.translated (0.0f, -40.0f)));
    ASSERT_GE (recorder.events.size(), 3u);
    EXPECT_EQ (recorder.events.front(), "begin lift");
    EXPECT_EQ (recorder.events.back(), "end lift");
    for (size_t i = 1; i + 1 < recorder.events.size(); ++i)
        EXPECT_EQ (recorder.events[i], "set lift");
    EXPECT_GT (processor.apvts.getRawParameterValue ("lift")->load(), 0.55f) << "dragged up, the knob rose";

    recorder.events.clear();
    editor.bypassToggle.setToggleState (true, juce::sendNotificationSync); // what a click does
    editor.detectorBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    const std::vector<std::string> expected { "begin bypass",   "set bypass",   "end bypass",
                                              "begin detector", "set detector", "end detector" };
    EXPECT_EQ (recorder.events, expected);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("bypass")->load(), 1.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("detector")->load(), 1.0f);
}

// A window closed while the user still holds a knob (the host closes it, or the session) ends the gesture: the
// host is never left with a begin that no end follows.
TEST_F (WindowControls, AKnobGoneDuringADragEndsItsGesture)
{
    processor.addListener (&recorder);
    {
        Knob knob (processor.apvts, "lift", "Lift", true);
        knob.setSize (230, 205);
        auto& slider = knob.slider;
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, centre));
        slider.mouseDrag (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, centre.translated (0, -20)));
        ASSERT_EQ (recorder.events.front(), "begin lift");
        ASSERT_NE (recorder.events.back(), "end lift");
    }
    const auto count = [&] (const char* event) {
        return std::count (recorder.events.begin(), recorder.events.end(), event);
    };
    EXPECT_EQ (count ("begin lift"), 1);
    EXPECT_EQ (count ("end lift"), 1);
    EXPECT_EQ (recorder.events.back(), "end lift");
}

// Every way the user sets a knob reaches the host as one gesture: begin, the value, end, with the value the
// parameter then holds.
struct KnobEdit
{
    const char* name;
    void (*edit) (juce::Slider&);
};

void PrintTo (const KnobEdit& c, std::ostream* os) { *os << c.name; }

class KnobEdits : public WindowControls, public ::testing::WithParamInterface<KnobEdit>
{
};

TEST_P (KnobEdits, EachReachesTheHostAsOneGestureWithTheNewValue)
{
    auto* parameter = processor.apvts.getParameter ("output");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (-6.0f)); // off its default, for the double click
    Knob knob (processor.apvts, "output", "Output", false);
    knob.setSize (98, 148);
    const float before = parameter->getValue();
    processor.addListener (&recorder);

    GetParam().edit (knob.slider);

    const std::vector<std::string> oneGesture { "begin output", "set output", "end output" };
    EXPECT_EQ (recorder.events, oneGesture);
    EXPECT_NE (parameter->getValue(), before);
    ASSERT_EQ (recorder.values.size(), 1u);
    EXPECT_EQ (recorder.values.back(), parameter->getValue()) << "the host gets the value the parameter holds";
}

INSTANTIATE_TEST_SUITE_P (
    Knob, KnobEdits,
    ::testing::Values (
        KnobEdit { "arrowKey",
                   [] (juce::Slider& s) { EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::upKey))); } },
        KnobEdit { "mouseWheel",
                   [] (juce::Slider& s) {
                       s.mouseWheelMove (mouseEventOn (s, {}, 0, s.getLocalBounds().getCentre().toFloat()),
                                         juce::MouseWheelDetails { 0.0f, 0.1f, false, false, false });
                   } },
        KnobEdit { "doubleClick",
                   [] (juce::Slider& s) {
                       s.mouseDoubleClick (mouseEventOn (s, juce::ModifierKeys::leftButtonModifier, 2));
                   } },
        KnobEdit { "typedValue",
                   [] (juce::Slider& s) {
                       for (auto* child : s.getChildren())
                           if (auto* box = dynamic_cast<juce::Label*> (child))
                               box->setText ("3", juce::sendNotificationSync);
                   } }),
    testnames::Printed());

} // namespace
