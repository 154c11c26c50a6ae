// Instances of the LV2 entry made, run, given values and cleaned up over and over on several
// host threads, as a host with several tracks does, while the plug-in's own message thread
// flushes the parameter trees' values and applies family changes.
#include "Lv2TestHost.h"
#include "StressSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
// Watches the parameter tree, whose timer writes the changed values into it on the message
// thread: at the first write it tells the host thread to clean the instance up at once and
// holds the timer's callback a moment, so that the cleanup meets the callback half-way
// through, as it does by chance in a host now and then.
struct FlushWatcher : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        if (flushing.exchange (true))
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }

    std::atomic<bool> flushing { false };
};

TEST (Lv2Teardown, NoMessageThreadCallbackOutlivesAnInstance)
{
    // A host never calls two functions of the instantiation class (instantiate, activate,
    // deactivate, cleanup) at once, nor two of the state's; runs of different instances overlap.
    std::mutex instantiation;
    std::atomic<int> cleanedUp { 0 }, metTheTimer { 0 };
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds ((int) (teststress::stressSeconds (3.0) * 1000.0));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            juce::Random random (t + 1);
            while (std::chrono::steady_clock::now() < end)
            {
                std::optional<testlv2::Host> host;
                {
                    const std::lock_guard<std::mutex> guard (instantiation);
                    host.emplace (random.nextBool() ? 44100.0 : 48000.0, 256);
                }
                ASSERT_TRUE (host->loaded());
                // Before the tree's timer first runs (it waits a tenth of a second or more).
                FlushWatcher watcher;
                host->processor().apvts.state.addListener (&watcher);
                // Blocks at the pace of a host's audio thread until the timer writes into the
                // tree (or a second has gone by).
                for (int block = 0; block < 200 && ! watcher.flushing.load(); ++block)
                {
                    // Every change sets the parameter tree's timer to flush it; a family chosen
                    // alone sends its values through the message thread.
                    auto& row = host->controls[(size_t) random.nextInt ((int) host->controls.size())];
                    row = random.nextFloat() * 10.0f;
                    if (random.nextInt (4) == 0)
                        host->control ("family") = (float) random.nextInt (8);
                    host->run (0.2f);
                    std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (5000)));
                }
                if (! watcher.flushing.load() && random.nextBool())
                {
                    const std::lock_guard<std::mutex> guard (instantiation);
                    auto saved = host->save();
                    host->restore (saved);
                }
                const std::lock_guard<std::mutex> guard (instantiation);
                metTheTimer += watcher.flushing.load() ? 1 : 0;
                host.reset();
                ++cleanedUp;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_GT (cleanedUp.load(), 40) << "too few instances went through the cycle to stress it";
    EXPECT_GT (metTheTimer.load(), 20) << "too few cleanups met the tree's timer at work";
}

} // namespace
