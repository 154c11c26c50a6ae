#pragma once

#include "ParameterTable.h"

#include <cstdint>
#include <span>

// The LV2 bundle's ports. Hosts store port indices and symbols in their sessions, so
// released ports never move: the audio and latency ports come first, then one control
// input per parameter in the parameter table's order, so that a row appended to the
// table becomes a port appended at the end.
namespace kavolv2
{
inline constexpr std::uint32_t audioInputs[] = { 0, 1 };
inline constexpr std::uint32_t audioOutputs[] = { 2, 3 };
inline constexpr std::uint32_t latencyPort = 4;
inline constexpr std::uint32_t firstControlPort = 5;

inline std::span<const kavo::ParameterRow> controlRows() { return kavo::parameterTable(); }
inline std::uint32_t controlPort (std::size_t row) { return firstControlPort + (std::uint32_t) row; }
inline std::uint32_t portCount() { return firstControlPort + (std::uint32_t) controlRows().size(); }

// A port's value is the parameter's plain value, except for the percentages, which hosts
// show as 0 to 100 (units:pc) while the parameter holds 0 to 1.
inline float toPortValue (const kavo::ParameterRow& row, float plain)
{
    return row.text == kavo::ValueText::percent ? plain * 100.0f : plain;
}

inline float fromPortValue (const kavo::ParameterRow& row, float port)
{
    return row.text == kavo::ValueText::percent ? port / 100.0f : port;
}

// The lowest and highest value a control port takes.
inline float portMinimum (const kavo::ParameterRow& row)
{
    return row.text == kavo::ValueText::choice || row.text == kavo::ValueText::onOff ? 0.0f
                                                                                     : toPortValue (row, row.min);
}

inline float portMaximum (const kavo::ParameterRow& row)
{
    if (row.text == kavo::ValueText::choice)
        return (float) (row.choices().size() - 1);
    if (row.text == kavo::ValueText::onOff)
        return 1.0f;
    return toPortValue (row, row.max);
}

// Key of the session state in the host's store. It is the key the plug-in has always
// used, so sessions saved by earlier builds restore; the value is the processor's state
// block in the framework's base-64 text form.
inline constexpr const char* stateKeySuffix = ":StateString";
inline constexpr const char* programKeySuffix = ":Program";
inline constexpr const char* uiSuffix = ":UI";
} // namespace kavolv2
