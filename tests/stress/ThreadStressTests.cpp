// The audio thread renders while the message thread does everything the editor and a
// host do to the processor at the same time; and a host automates the processor on its
// audio thread while the window is open.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Signals.h"
#include "StressSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <thread>

namespace
{

// Two tests run processBlock on a thread of their own while the test's thread plays the message
// thread, so both work on one processor at once. The first works through the processor's calls in
// a fixed round and checks that the sound stays finite and audible. The second turns the roles
// round: the audio thread sets parameters, and the window has to end up showing them. Atomics
// carry the stop request one way and the results the other, and the audio thread is joined before
// any result is judged.
TEST (ThreadStress, AudioStaysFiniteAndAudibleWhileTheMessageThreadWorksTheProcessor)
{
    SednaProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // The audio thread holds these by reference. `finite` goes from true to false and never back,
    // so one bad sample anywhere in the run is still known at the end.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::atomic<float> lastPeak { 0.0f };
    std::thread audio ([&] {
        // 48000 samples of 440 Hz at 48 kHz hold 440 whole cycles, so the read position can wrap
        // to the start without a click.
        const auto sine = testsignals::sine (48000, 440.0f, 48000.0f, 0.25f);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        size_t position = 0;
        while (! stop.load())
        {
            // processBlock works in place, so the buffer is refilled each time; otherwise the
            // processor would be fed its own output.
            for (int i = 0; i < 256; ++i, position = (position + 1) % sine.size())
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, sine[position]);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite.store (false);
            // Overwritten on every block, so after the join it holds the peak of the last block
            // alone.
            lastPeak.store (buffer.getMagnitude (0, 256));
            ++blocks;
        }
    });

    // The fixed seed repeats the same random values in every run; how the two threads interleave
    // still varies.
    juce::Random random (7);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    float meters = 0.0f;
    int step = 0;
    teststress::runMessageThreadFor (teststress::stressSeconds (3.0), [&] {
        // The calls come in turn, nine to a round. Step 12 gives 12 % 9 = 3 and saves the state,
        // and step 13 gives 4 and restores that same state into the running processor.
        switch (step++ % 9)
        {
            case 0:
                processor.toggleLearn();
                break;
            case 1:
            {
                kavofr::Profile profile {};
                for (auto& band : profile)
                    band = random.nextFloat() * 12.0f;
                processor.installProfile (profile);
                break;
            }
            case 2:
                processor.clearProfile();
                break;
            case 3:
                processor.getStateInformation (saved);
                break;
            case 4:
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
                break;
            case 5:
            {
                auto* family = processor.apvts.getParameter ("family");
                // The value is normalised, so 0 to 1 spans the whole list of families.
                family->setValueNotifyingHost (random.nextFloat());
                break;
            }
            case 6:
            {
                auto* lowLatency = processor.apvts.getParameter ("lowLatency");
                lowLatency->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
                break;
            }
            case 7:
                processor.takeLearnNotice();
                break;
            default:
                // Adding every reading to one sum keeps a NaN or an infinity from any of them, so
                // a single check after the run covers them all.
                meters += processor.engine.inputPeakDb.load() + processor.engine.outputPeakDb.load()
                          + processor.engine.glueReductionDb.load() + processor.engine.limitReductionDb.load()
                          + processor.engine.displayCut[(size_t) random.nextInt (kavofr::displayPoints)].load()
                          + processor.engine.displaySpectrum[(size_t) random.nextInt (kavofr::displayPoints)].load()
                          + processor.engine.noiseBandReductionDb[(size_t) random.nextInt (kavofr::noiseBands)].load();
                meters += processor.readProfile()[(size_t) random.nextInt (kavofr::profileBands)];
                meters += (float) processor.getProfileName().length();
                break;
        }
    });
    // Back to the zero-latency mode, so that the last blocks carry the processed sine.
    processor.apvts.getParameter ("lowLatency")->setValueNotifyingHost (1.0f);
    // Counting starts after the mode change. Forty blocks of 256 are 10240 samples, about 213 ms
    // of signal, so the last peak comes from well after the switch.
    const int before = blocks.load();
    while (blocks.load() < before + 40)
        std::this_thread::yield();
    stop.store (true);
    // The thread uses locals of this test by reference, and destroying a std::thread that is still
    // joinable ends the program.
    audio.join();

    EXPECT_TRUE (std::isfinite (meters));
    EXPECT_TRUE (finite.load());
    // Shows that the audio thread really kept running beside the calls above.
    EXPECT_GT (blocks.load(), 100);
    // Silence is finite too, so the peak has to be checked separately.
    EXPECT_GT (lastPeak.load(), 0.01f);
}

// The host's automation arrives on the audio thread, before each block, while the window's
// controls read the parameters and the family's values are loaded on the message thread.
TEST (ThreadStress, TheWindowFollowsAutomationOnTheAudioThread)
{
    SednaProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // Built on the processor, so it is declared after it and destroyed before it.
    SednaEditor editor (processor);
    const char* const automated[] = { "lift", "output", "detector", "family", "mix" };

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::Random random (11);
        juce::AudioBuffer<float> buffer (2, 256);
        // The sound is not judged here: the buffer starts silent and each block works on what the
        // last one left.
        buffer.clear();
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            auto* parameter = processor.apvts.getParameter (automated[random.nextInt (std::size (automated))]);
            parameter->setValueNotifyingHost (random.nextFloat());
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });
    teststress::runMessageThreadFor (teststress::stressSeconds (3.0), [] {});
    stop.store (true);
    audio.join();

    // The raw value is in the parameter's own units, not normalised, so a choice such as the
    // family reads as its index.
    const auto plain = [&] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
    // A negative pendingFamily counts as no family waiting to be loaded. The knobs are compared
    // with a small tolerance because the sliders hold doubles and the parameters floats.
    const auto caughtUp = [&] {
        return processor.pendingFamily.load() < 0
               && editor.familyBox.getSelectedItemIndex() == juce::roundToInt (plain ("family"))
               && editor.detectorBox.getSelectedItemIndex() == juce::roundToInt (plain ("detector"))
               && std::abs ((float) editor.liftKnob.slider.getValue() - plain ("lift")) < 1.0e-5f
               && std::abs ((float) editor.outputKnob.slider.getValue() - plain ("output")) < 1.0e-4f
               && std::abs ((float) editor.mixKnob.slider.getValue() - plain ("mix")) < 1.0e-5f;
    };
    // Nothing sets parameters from the audio thread any more, so the controls only have to work
    // off what is queued. The wait ends as soon as they agree, or after 500 turns of 10 ms, about
    // five seconds.
    for (int turn = 0; turn < 500 && ! caughtUp(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_TRUE (caughtUp()) << "the controls show what the host set last";
    const auto& family = kavofr::familyPresets()[(size_t) juce::roundToInt (plain ("family"))];
    // Speed is not in the automated list, so the audio thread never sets it directly and the knob
    // has to get this value through the family.
    EXPECT_NEAR (editor.speedKnob.slider.getValue(), family.speed, 1.0e-4) << "the last family's values loaded";
    EXPECT_GT (blocks.load(), 100);
}

} // namespace
