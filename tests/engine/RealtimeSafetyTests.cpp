// Proves that Engine::process never touches the heap.
#include "EngineSetup.h"
#include "HeapCounter.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace
{

long heapCallsDuring (kavofr::Engine& engine, float* const* channels, int numSamples)
{
    const HeapCallCounter counter;
    engine.process (channels, numSamples);
    return counter.count();
}

TEST (RealtimeSafety, CountingSeesHeapCallsOfItsOwnThreadOnly)
{
    std::atomic<bool> go { false };
    std::thread other ([&go] {
        while (! go.load())
            std::this_thread::yield();
        delete new int (2);
    });

    const HeapCallCounter counter;
    int* volatile p = new int (1);
    delete p;
    go.store (true);
    other.join();
    EXPECT_EQ (counter.count(), 2);
}

class RealtimeSafety : public ::testing::TestWithParam<bool>
{
};

// Several seconds with every stage busy: hops, bells or resynthesis, learning,
// a profile hand-over, a mode switch halfway, the harmonic detector over the middle
// half (so in both modes) with a pass of its own learning started and finished there,
// the delta switched on and off and the mix moving in both modes, and the limiter on a
// hot signal.
TEST_P (RealtimeSafety, ProcessNeverAllocatesOrFrees)
{
    const bool startsInZeroLatency = GetParam();
    constexpr double rate = 48000.0;
    auto engine = testengine::preparedEngine (rate, testengine::busyParams (startsInZeroLatency), 2);
    {
        std::lock_guard<std::mutex> lock (engine->profileMutex);
        engine->pendingProfile.fill (3.0f);
        engine->pendingProfileReady = true;
    }

    constexpr int blockSize = 512;
    const int numBlocks = (int) (6 * rate) / blockSize;
    auto left = testsignals::noiseWithResonance (numBlocks * blockSize, (float) rate, 1500.0f, 18.0f, 20.0f, 0.5f, 1);
    auto right = testsignals::noiseWithResonance (numBlocks * blockSize, (float) rate, 700.0f, 18.0f, 20.0f, 0.5f, 2);

    long heapCalls = 0;
    float largestLimiting = 0.0f;
    bool harmonicPassFinished = false;
    engine->learnCommand.store (1);
    engine->learnRunning.store (true);
    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == numBlocks / 2)
            engine->params.lowLatency = ! startsInZeroLatency;
        if (b == numBlocks / 4 || b == 3 * numBlocks / 4)
            engine->params.detector = b == numBlocks / 4 ? kavofr::Detector::harmonic : kavofr::Detector::spectral;
        if (b == numBlocks / 4 + 20 || b == 3 * numBlocks / 4 + 10)
            engine->learnCommand.store (1); // a new pass under the harmonic, then the spectral detector
        if (b == 3 * numBlocks / 4 - 20 || b == numBlocks - 20)
            engine->learnCommand.store (2);
        engine->params.delta = b % (numBlocks / 4) > numBlocks / 8; // on and off in both modes
        engine->params.mix = 0.5f + 0.5f * std::sin (0.05f * (float) b);
        float* channels[2] = { left.data() + b * blockSize, right.data() + b * blockSize };
        heapCalls += heapCallsDuring (*engine, channels, blockSize);
        if (b == 3 * numBlocks / 4 - 20)
            harmonicPassFinished = engine->learnHarmonic && ! engine->learnActive;
        largestLimiting = std::max (largestLimiting, engine->limitReductionDb.load());
    }
    EXPECT_EQ (heapCalls, 0);
    EXPECT_GT (largestLimiting, 0.0f) << "the limiter was working";
    EXPECT_TRUE (harmonicPassFinished) << "a pass under the harmonic detector ran to its end";
}

INSTANTIATE_TEST_SUITE_P (Modes, RealtimeSafety, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "ZeroLatencyFirst" : "FullQualityFirst"; });

} // namespace
