#pragma once

#include "HeapCounter.h"
#include "LockCounter.h"

#include <JuceHeader.h>

#include <thread>

namespace testthreads
{

// The mutex locks and heap calls of some work, run on a thread of its own as a host's audio
// thread runs it, while this (the message) thread waits and runs no message.
struct ThreadCost
{
    long locks = 0, heapCalls = 0;
};

template <typename Work>
ThreadCost costOnAnAudioThread (Work&& work)
{
    ThreadCost cost;
    std::thread audio ([&] {
        const HeapCallCounter heap;
        const LockCallCounter locks;
        work();
        cost = { locks.count(), heap.count() };
    });
    audio.join();
    return cost;
}

// Runs the message loop until `done` holds, for at most a few seconds; returns whether it held.
template <typename Condition>
bool runMessageLoopUntil (Condition&& done)
{
    for (int turn = 0; turn < 500 && ! done(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

} // namespace testthreads
