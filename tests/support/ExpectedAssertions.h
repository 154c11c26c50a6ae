#pragma once

// Framework assertions a test provokes on purpose, as a misbehaving host would (a NaN or an
// out-of-range normalised value handed to a parameter object). The Debug build of the tests
// fails a test on every other logged assertion.
namespace testassertions
{

// While alive, an assertion logged from the file of this name (for example
// "juce_NormalisableRange.h") is expected and fails nothing; others still fail the test.
class Expected
{
public:
    explicit Expected (const char* fileName);
    ~Expected();
    Expected (const Expected&) = delete;
    Expected& operator= (const Expected&) = delete;

private:
    const char* fileName;
};

} // namespace testassertions
