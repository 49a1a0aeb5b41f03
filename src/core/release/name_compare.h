#pragma once

#include <cstdint>

#include "src/core/text/code_page.h"

// Names, keys and section titles of the version document match without regard to case, one
// character at a time: single-byte characters by their folded form, two-byte characters of a
// double-byte code page byte for byte (their second byte is not a letter, whatever it looks
// like). The hash agrees with the comparison, so equal names always share a hash.

bool EqualsIgnoringCase(const char* a, const char* b, const CodePageTable& table);
inline bool EqualsIgnoringCase(const char* a, const char* b) {
    return EqualsIgnoringCase(a, b, CurrentCodePage());
}

// Whether `text` begins with `prefix` (compared as above).
bool StartsWithIgnoringCase(const char* text, const char* prefix, const CodePageTable& table);

uint64_t HashIgnoringCase(const char* text, const CodePageTable& table);
