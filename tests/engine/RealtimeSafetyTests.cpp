// Proves that Engine::process never touches the heap: this binary replaces the
// global allocation functions with ones that count while armed.
#include "Signals.h"
#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace
{

std::atomic<bool> armed { false };
std::atomic<long> heapCallsWhileArmed { 0 };

void noteHeapCall()
{
    if (armed.load (std::memory_order_relaxed))
        heapCallsWhileArmed.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size, std::size_t alignment = alignof (std::max_align_t)) noexcept
{
    noteHeapCall();
    void* p = nullptr;
    if (posix_memalign (&p, std::max (alignment, sizeof (void*)), size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void* allocateOrThrow (std::size_t size, std::size_t alignment = alignof (std::max_align_t))
{
    if (void* p = allocate (size, alignment))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr)
        noteHeapCall();
    std::free (p);
}

} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }

namespace
{

long heapCallsDuring (kavofr::Engine& engine, float* const* channels, int numSamples)
{
    heapCallsWhileArmed.store (0);
    armed.store (true);
    engine.process (channels, numSamples);
    armed.store (false);
    return heapCallsWhileArmed.load();
}

TEST (RealtimeSafety, CountingSeesHeapCallsWhileArmed)
{
    heapCallsWhileArmed.store (0);
    armed.store (true);
    int* volatile p = new int (1);
    delete p;
    armed.store (false);
    EXPECT_EQ (heapCallsWhileArmed.load(), 2);
}

class RealtimeSafety : public ::testing::TestWithParam<bool> {};

// Several seconds with every stage busy: hops, bells or resynthesis, learning,
// a profile hand-over, a mode switch halfway and the limiter on a hot signal.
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
    auto left = testsig::noiseWithResonance (numBlocks * blockSize, (float) rate, 1500.0f, 18.0f, 20.0f, 0.5f, 1);
    auto right = testsig::noiseWithResonance (numBlocks * blockSize, (float) rate, 700.0f, 18.0f, 20.0f, 0.5f, 2);

    long heapCalls = 0;
    float largestLimiting = 0.0f;
    engine->learnCommand.store (1);
    engine->learnRunning.store (true);
    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == numBlocks / 2)
            engine->params.lowLatency = ! startsInZeroLatency;
        if (b == numBlocks - 20)
            engine->learnCommand.store (2);
        float* channels[2] = { left.data() + b * blockSize, right.data() + b * blockSize };
        heapCalls += heapCallsDuring (*engine, channels, blockSize);
        largestLimiting = std::max (largestLimiting, engine->limitReductionDb.load());
    }
    EXPECT_EQ (heapCalls, 0);
    EXPECT_GT (largestLimiting, 0.0f) << "the limiter was working";
}

INSTANTIATE_TEST_SUITE_P (Modes, RealtimeSafety, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "ZeroLatencyFirst" : "FullQualityFirst"; });

} // namespace
