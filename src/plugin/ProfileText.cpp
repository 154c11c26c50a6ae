#include "ProfileText.h"

#include "NumberText.h"

#include <cmath>
#include <string_view>

namespace
{
// One band value; a value that is not finite reads 0.
double readBandValue (std::string_view token)
{
    const double value = readNumberText (token);
    return std::isfinite (value) ? value : 0.0;
}
} // namespace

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
    // Plain ASCII only: the framework's tokeniser corrupts its heap on some other
    // characters (a stray 0xA0 among the numbers, for one).
    const auto* bytes = text.toRawUTF8();
    for (size_t i = 0, n = text.getNumBytesAsUTF8(); i < n; ++i)
    {
        const auto c = (unsigned char) bytes[i];
        if (c > 0x7e || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            return false;
    }

    auto tokens = juce::StringArray::fromTokens (text, " ", "");
    tokens.removeEmptyStrings (true);
    if (tokens.size() != (int) profile.size())
        return false;

    for (size_t i = 0; i < profile.size(); ++i)
    {
        const auto token = tokens[(int) i].toStdString();
        profile[i] = juce::jlimit (0.0f, 24.0f, (float) readBandValue (token));
    }
    return true;
}
