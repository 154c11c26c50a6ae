#include "ExpectedAssertions.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <vector>

namespace
{
std::mutex expectedMutex;
std::vector<const char*> expectedFiles;

bool isExpected (const juce::String& message)
{
    const std::lock_guard<std::mutex> lock (expectedMutex);
    return std::any_of (expectedFiles.begin(), expectedFiles.end(), [&] (const char* file) {
        return message.startsWith ("JUCE Assertion failure in " + juce::String (file) + ":");
    });
}

// Built with JUCE_LOG_ASSERTIONS (the Debug build of the checks), a failed framework
// assertion is logged here and fails the test that hit it, and the run.
struct AssertionsFailTests : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::cerr << message << std::endl;
        if (message.startsWith ("JUCE Assertion failure") && ! isExpected (message))
        {
            failed.store (true);
            ADD_FAILURE() << message;
        }
    }

    std::atomic<bool> failed { false };
};
} // namespace

testassertions::Expected::Expected (const char* file) : fileName (file)
{
    const std::lock_guard<std::mutex> lock (expectedMutex);
    expectedFiles.push_back (fileName);
}

testassertions::Expected::~Expected()
{
    const std::lock_guard<std::mutex> lock (expectedMutex);
    expectedFiles.erase (std::find (expectedFiles.begin(), expectedFiles.end(), fileName));
}

// Parameter trees start timers, so the tests need JUCE's GUI runtime (no display required).
int main (int argc, char** argv)
{
    // No display at all, for this process and the tools it starts: without one JUCE connects
    // to ":0", and a test run that owns the server there would end this process with it.
#ifndef KAVO_TESTS_ON_A_DISPLAY
    ::setenv ("DISPLAY", "none", 1);
#else
    // The tests of windows run on the display their script has started. Without a window manager some of the
    // atoms the framework sets do not exist, and only an application of its own has it ignore the X errors that
    // follow (a host installs a handler of its own): these tests run as one.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    AssertionsFailTests logger;
    juce::Logger::setCurrentLogger (&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    return result != 0 || logger.failed.load() ? 1 : 0;
}
