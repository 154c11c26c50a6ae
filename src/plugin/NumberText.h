#pragma once

#include <string_view>

// A number read from text as the framework's number parser reads it: leading blanks, one
// optional sign, then the longest numeric prefix (no number at all reads 0). Unlike that
// parser it never overflows on a long exponent: past a double's range the text reads as
// +-infinity when huge and as 0 when tiny.
double readNumberText (std::string_view text);
