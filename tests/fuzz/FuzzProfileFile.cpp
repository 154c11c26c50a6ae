// The profile-file loader with a file of any bytes: refused with profile and name
// unchanged, or accepted with the profile in range; audio afterwards is finite and audible.
#include "FuzzSupport.h"
#include "ProfileFiles.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = testfuzz::processor();
    static const juce::File file = juce::File::createTempFile (".sdnp");
    kavofr::Profile before {};
    before.fill (3.0f);
    processor.installProfile (before);
    processor.setProfileName ("Prima");

    if (! file.replaceWithData (data, size))
        return 0;
    const auto loaded = loadProfileFile (file);
    if (loaded)
    {
        processor.installProfile (loaded->profile);
        processor.setProfileName (loaded->name);
    }
    const auto profile = processor.readProfile();
    if (! loaded)
    {
        testfuzz::require (profile == before, "a refused file changed the profile");
        testfuzz::require (processor.getProfileName() == "Prima", "a refused file changed the name");
    }
    for (float band : profile)
        testfuzz::require (std::isfinite (band) && band >= 0.0f && band <= 24.0f, "a profile band out of range");
    testfuzz::requireFiniteAndAudible (processor);
    return 0;
}
