// setStateInformation with any bytes: refused with nothing changed, or accepted with
// every parameter finite and in range; audio afterwards is finite and audible.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = testfuzz::processor();
    static const juce::MemoryBlock baseline = testfuzz::stateOf (processor);
    processor.setStateInformation (baseline.getData(), (int) baseline.getSize());

    const bool accepted = SednaProcessor::readStateXml (data, (int) size) != nullptr;
    processor.setStateInformation (data, (int) size);
    if (! accepted)
        testfuzz::require (testfuzz::stateOf (processor) == baseline, "a refused state changed something");
    testfuzz::requireParametersInRange (processor);
    const auto profile = processor.readProfile();
    for (float band : profile)
        testfuzz::require (std::isfinite (band) && band >= 0.0f && band <= 24.0f, "a profile band out of range");
    testfuzz::requireFiniteAndAudible (processor);
    return 0;
}
