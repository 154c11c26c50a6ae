#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// Readable names for the cases of parameterised suites (CTest shows them instead of byte dumps).
namespace testnames
{

// A free text as a test name: words joined in CamelCase, a minus before a digit spelled "Minus", a point between
// digits written "_", every other character dropped ("-6.5 dB" gives "Minus6_5Db", "not XML" gives "NotXML").
inline std::string identifier (const std::string& text)
{
    std::string name;
    bool wordStart = true;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = (unsigned char) text[i];
        const bool digitNext = i + 1 < text.size() && std::isdigit ((unsigned char) text[i + 1]);
        if (std::isalnum (c))
        {
            name += wordStart ? (char) std::toupper (c) : (char) c;
            wordStart = false;
            continue;
        }
        if (c == '-' && digitNext)
            name += "Minus";
        else if (c == '.' && digitNext && ! name.empty() && std::isdigit ((unsigned char) name.back()))
            name += '_';
        wordStart = true;
    }
    return name;
}

// The latency mode a case runs in, as part of its name.
inline std::string latencyName (bool lowLatency) { return lowLatency ? "ZeroLatency" : "FullQuality"; }

// Names each case after what it prints (its PrintTo overload, or the value itself).
struct Printed
{
    template <typename T>
    std::string operator() (const ::testing::TestParamInfo<T>& info) const
    {
        return identifier (::testing::PrintToString (info.param));
    }
};

} // namespace testnames
