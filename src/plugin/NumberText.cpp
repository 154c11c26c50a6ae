/*
 * Reads a floating-point number from the front of a text with std::from_chars, after taking off
 * what that function does not accept: leading blanks and a plus sign. When from_chars reports a
 * value out of range, the digits are scanned again to tell huge from tiny.
 */
#include "NumberText.h"

#include <charconv>
#include <limits>

namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isBlank (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether a numeric text that a double cannot hold is too large (not too small): the
// decimal order of its first significant digit, with the exponent, is positive.
bool orderIsPositive (std::string_view s)
{
    constexpr long long limit = 1'000'000'000'000LL; // far past any double, far from overflowing
    long long order = 0;
    bool significant = false;
    size_t i = 0;
    // The first significant digit leaves the order at 0 and each later one adds 1, so "1234" gives
    // 3; in the loop after the point, "0.001" ends at -3.
    for (; i < s.size() && isDigit (s[i]); ++i)
    {
        if (significant)
            ++order;
        significant = significant || s[i] != '0';
    }
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && isDigit (s[i]); ++i)
            if (! significant)
            {
                --order;
                significant = s[i] != '0';
            }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        const bool negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        long long exponent = 0;
        for (; i < s.size() && isDigit (s[i]); ++i)
            exponent = std::min (limit, exponent * 10 + (s[i] - '0'));
        order += negative ? -exponent : exponent;
    }
    return order > 0;
}
} // namespace

double readNumberText (std::string_view text)
{
    while (! text.empty() && isBlank (text.front()))
        text.remove_prefix (1);
    bool negative = false;
    if (! text.empty() && (text.front() == '-' || text.front() == '+'))
    {
        negative = text.front() == '-';
        text.remove_prefix (1);
    }
    // This also turns away a second sign and the "inf" and "nan" that from_chars would accept.
    if (text.empty() || ! (isDigit (text.front()) || text.front() == '.'))
        return 0.0;

    double value = 0.0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched in this case, so the result has to be chosen here.
    if (result.ec == std::errc::result_out_of_range)
        value = orderIsPositive (text) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}
