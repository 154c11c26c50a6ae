// Processors created, prepared, given family changes and destroyed on several threads
// while the message thread applies the changes.
#include "PluginProcessor.h"
#include "StressSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

TEST (ProcessorTeardown, SafeWhileFamilyChangesAreAppliedOrPendingOnOtherThreads)
{
    std::atomic<bool> stop { false };
    std::atomic<int> destroyed { 0 };
    std::vector<std::thread> workers;
    // t is captured by value because the loop variable changes while the threads start. It also
    // seeds each thread's generator, giving every worker its own repeatable sequence.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back ([&, t] {
            juce::Random random (t + 1);
            while (! stop.load())
            {
                auto processor = std::make_unique<SednaProcessor>();
                processor->prepareToPlay (random.nextBool() ? 44100.0 : 48000.0, 256);
                auto* family = processor->apvts.getParameter ("family");
                // nextInt (4) gives 0 to 3 and the loop includes 0, so there are one to four
                // changes.
                for (int i = random.nextInt (4); i >= 0; --i)
                {
                    family->setValueNotifyingHost (random.nextFloat());
                    // The random pause lets the message thread apply some changes before the
                    // processor is destroyed and leaves others pending.
                    std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (300)));
                }
                if (random.nextBool())
                {
                    juce::AudioBuffer<float> buffer (2, 256);
                    buffer.clear();
                    juce::MidiBuffer midi;
                    processor->processBlock (buffer, midi);
                }
                // Destroyed explicitly, on this worker, before it is counted.
                processor.reset();
                ++destroyed;
            }
        });

    teststress::runMessageThreadFor (teststress::stressSeconds (3.0), [] {});
    stop.store (true);
    // Joining first means no processor is left when the last messages are delivered.
    for (auto& worker : workers)
        worker.join();
    // Deliver what is still queued for processors that are gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_GT (destroyed.load(), 20) << "too few processors went through the cycle to stress it";
}

} // namespace
