/*
 * Decides whether a block of bytes is XML in a small, strict subset, building no tree and copying
 * no text. isPlainXml refuses by size and encoding first, then hands the bytes to a Checker, a
 * recursive descent parser whose methods share one cursor, pos. A parsing method either consumes
 * its construct and leaves pos just after it, or fails, which ends the whole check without
 * backtracking. element and content call each other for nested elements, passing on the depth that
 * bounds the recursion.
 */
#include "XmlChecks.h"

#include <cstring>
#include <string_view>

namespace
{
// Sizes the array each open element keeps on the stack to find repeated names; a 65th attribute is
// refused.
constexpr int maxAttributes = 64;

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF),
// without NUL or control characters other than tab, line feed and carriage return.
bool isCleanUtf8 (const unsigned char* s, std::size_t size)
{
    for (std::size_t i = 0; i < size;)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++i;
            continue;
        }

        int length = 0;
        unsigned int codePoint = 0, lowest = 0;
        // The lead byte gives the length, the first payload bits and the lowest code point that
        // needs that length. 0xc0 and 0xc1 could only start overlong forms, so they are refused
        // along with stray continuation bytes.
        if (c >= 0xc2 && c <= 0xdf)
            length = 2, codePoint = c & 0x1fu, lowest = 0x80;
        else if (c >= 0xe0 && c <= 0xef)
            length = 3, codePoint = c & 0x0fu, lowest = 0x800;
        else if (c >= 0xf0 && c <= 0xf4)
            length = 4, codePoint = c & 0x07u, lowest = 0x10000;
        else
            return false;

        // i is below size here, so the subtraction cannot wrap; a sequence cut off by the end is
        // refused before its bytes are read.
        if (size - i < (std::size_t) length)
            return false;
        for (int k = 1; k < length; ++k)
        {
            const unsigned char next = s[i + (std::size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }
        // The bytes e0 80 af give 0x2f, below 0x800, and are refused as overlong; f4 90 80 80
        // gives 0x110000, past the limit.
        if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += (std::size_t) length;
    }
    return true;
}

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Names are ASCII only: a byte of a multi-byte character passes none of these tests, so an
// accented element or attribute name is refused, while content and values may hold such text.
bool isNameStart (char c) { return isLetter (c) || c == '_' || c == ':'; }
bool isNameChar (char c) { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

class Checker
{
public:
    explicit Checker (std::string_view document) : text (document) {}

    bool document()
    {
        skipSpace();
        if (startsWith ("<?xml") && ! skipPast ("?>"))
            return false;
        if (! misc())
            return false;
        if (! element (1))
            return false;
        // Anything but whitespace and comments after the root, such as a second element, leaves
        // pos short of the end and fails.
        return misc() && pos == text.size();
    }

private:
    // substr shortens at the end of the text but throws if pos is past it, so no advance may carry
    // pos beyond text.size().
    bool startsWith (std::string_view s) const { return text.substr (pos, s.size()) == s; }
    bool more() const { return pos < text.size(); }
    char peek() const { return more() ? text[pos] : '\0'; }

    void skipSpace()
    {
        while (more() && isSpace (text[pos]))
            ++pos;
    }

    bool skipPast (std::string_view end)
    {
        const auto found = text.find (end, pos);
        if (found == std::string_view::npos)
            return false;
        pos = found + end.size();
        return true;
    }

    // Whitespace and comments between the declaration, the root and the end.
    bool misc()
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            // Stepping over the opener first keeps its dashes from counting towards the closing
            // "-->".
            pos += 4;
            if (! skipPast ("-->"))
                return false;
        }
    }

    std::string_view name()
    {
        const auto start = pos;
        if (! isNameStart (peek()))
            return {};
        while (more() && isNameChar (text[pos]))
            ++pos;
        return text.substr (start, pos - start);
    }

    // One of the five predefined entities or a character reference of a valid,
    // non-zero code point; pos is on the '&'.
    bool reference()
    {
        ++pos;
        for (std::string_view named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith (named))
            {
                pos += named.size();
                return true;
            }
        if (peek() != '#')
            return false;
        ++pos;
        const bool hex = peek() == 'x';
        if (hex)
            ++pos;
        unsigned long codePoint = 0;
        int digits = 0;
        while (more() && (hex ? isHexDigit (text[pos]) : isDigit (text[pos])))
        {
            const char c = text[pos++];
            // Setting bit 0x20 folds upper case to lower: 'F' becomes 'f' and gives 15, so the
            // hexadecimal digits 4F make 4 * 16 + 15 = 79.
            const unsigned long digit =
                isDigit (c) ? (unsigned long) (c - '0') : (unsigned long) ((c | 0x20) - 'a' + 10);
            codePoint = codePoint * (hex ? 16ul : 10ul) + digit;
            // At most seven digits, leading zeros included, so the value stays within 0xfffffff
            // and cannot overflow even a 32-bit unsigned long.
            if (++digits > 7)
                return false;
        }
        if (digits == 0 || peek() != ';')
            return false;
        ++pos;
        return codePoint > 0 && codePoint <= 0x10ffff && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);
    }

    bool quotedValue()
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;
        while (more() && text[pos] != quote)
        {
            if (text[pos] == '<')
                return false;
            if (text[pos] == '&')
            {
                if (! reference())
                    return false;
            }
            else
                ++pos;
        }
        if (! more())
            return false;
        ++pos;
        return true;
    }

    // The root has depth 1. DOCTYPE, CDATA and later processing instructions are refused here too:
    // they arrive as if they were elements, and '!' or '?' cannot start a name.
    bool element (int depth)
    {
        if (depth > maxXmlDepth || peek() != '<')
            return false;
        ++pos;
        const auto tag = name();
        if (tag.empty())
            return false;

        std::string_view attributes[maxAttributes];
        int count = 0;
        for (;;)
        {
            // Noted before skipSpace consumes it: an attribute needs whitespace in front, so
            // a="1"b="2" is refused, while the tag's closing needs none.
            const bool spaced = more() && isSpace (text[pos]);
            skipSpace();
            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }
            if (peek() == '>')
            {
                ++pos;
                break;
            }
            if (! spaced || count == maxAttributes)
                return false;
            const auto attribute = name();
            if (attribute.empty())
                return false;
            for (int i = 0; i < count; ++i)
                if (attributes[i] == attribute)
                    return false;
            attributes[count++] = attribute;
            skipSpace();
            if (peek() != '=')
                return false;
            ++pos;
            skipSpace();
            if (! quotedValue())
                return false;
        }
        return content (tag, depth);
    }

    // Text, references, comments and child elements up to the matching end tag.
    bool content (std::string_view tag, int depth)
    {
        while (more())
        {
            const char c = text[pos];
            if (c == '&')
            {
                if (! reference())
                    return false;
            }
            else if (c != '<')
                ++pos;
            else if (startsWith ("</"))
            {
                pos += 2;
                if (name() != tag)
                    return false;
                skipSpace();
                if (peek() != '>')
                    return false;
                ++pos;
                return true;
            }
            else if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (! element (depth + 1))
                return false;
        }
        // Reached only when the text ends with the element still open.
        return false;
    }

    // Not owned: the caller's buffer must outlive the Checker, and the names open elements hold
    // are views into it.
    std::string_view text;
    std::size_t pos = 0;
};
} // namespace

bool isPlainXml (const char* text, std::size_t size)
{
    if (text == nullptr || size == 0 || size > maxXmlBytes)
        return false;
    // Must precede the Checker: with NUL refused, the '\0' that peek returns can only mean the end
    // of the text.
    if (! isCleanUtf8 (reinterpret_cast<const unsigned char*> (text), size))
        return false;
    return Checker (std::string_view (text, size)).document();
}
