#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <cstdlib>

namespace teststress
{

// How long each stress test runs: a few seconds by default, longer when
// KAVO_STRESS_SECONDS says so (the long runs under the sanitizers).
inline double stressSeconds (double fallback)
{
    if (const char* text = std::getenv ("KAVO_STRESS_SECONDS"))
        return std::max (0.1, std::atof (text));
    return fallback;
}

// Runs the message loop on this (the message) thread until `seconds` have passed,
// calling `work` between its turns.
template <typename Work>
void runMessageThreadFor (double seconds, Work&& work)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        work();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

} // namespace teststress
