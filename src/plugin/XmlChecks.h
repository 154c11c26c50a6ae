#pragma once

#include <cstddef>

// The framework's XML reader hangs, overflows its stack or reads past its buffer on
// some malformed documents, so every document from outside (a state block, a profile
// file) passes this check first. It accepts the plain XML the plug-in writes and
// refuses, among others: bytes that are not UTF-8, control characters, more than
// maxXmlBytes, elements nested deeper than maxXmlDepth, a processing instruction
// other than the leading declaration, DOCTYPE and CDATA sections, entities other
// than the five predefined ones and character references, a repeated attribute,
// and end tags that do not match.
constexpr std::size_t maxXmlBytes = 1 << 20;
constexpr int maxXmlDepth = 32;

bool isPlainXml (const char* text, std::size_t size);
