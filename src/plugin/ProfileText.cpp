#include "ProfileText.h"

#include <cmath>

juce::String profileToString (const std::array<float, 256>& profile)
{
    juce::StringArray values;
    values.ensureStorageAllocated ((int) profile.size());
    for (float value : profile)
        values.add (juce::String (value, 3));
    return values.joinIntoString (" ");
}

bool stringToProfile (const juce::String& text, std::array<float, 256>& profile)
{
    auto tokens = juce::StringArray::fromTokens (text, " ", "");
    tokens.removeEmptyStrings (true);
    if (tokens.size() != (int) profile.size())
        return false;

    for (size_t i = 0; i < profile.size(); ++i)
    {
        double value = tokens[(int) i].getDoubleValue();
        if (! std::isfinite (value)) // the number parser accepts "nan" and "inf"
            value = 0.0;
        profile[i] = juce::jlimit (0.0f, 24.0f, (float) value);
    }
    return true;
}
