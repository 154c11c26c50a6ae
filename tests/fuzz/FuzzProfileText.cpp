// The profile text decoder with any text: false with the profile untouched, or true
// with 256 values in 0 ... 24.
#include "FuzzSupport.h"
#include "ProfileText.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    const auto* text = reinterpret_cast<const char*> (data);
    // Texts reach the decoder as strings the framework built from valid UTF-8 (a state's or a
    // profile file's checked XML), so other bytes are no input it can be given.
    if (! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return 0;

    kavofr::Profile profile {};
    profile.fill (-1.0f);
    const bool read = stringToProfile (juce::String::fromUTF8 (text, (int) size), profile);
    for (float band : profile)
    {
        if (read)
            testfuzz::require (std::isfinite (band) && band >= 0.0f && band <= 24.0f, "a decoded band out of range");
        else
            testfuzz::require (band == -1.0f, "a refused text changed the profile");
    }
    return 0;
}
