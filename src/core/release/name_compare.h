#pragma once

#include <cstdint>

#include "src/core/text/code_page.h"

// Names, keys and section titles of the version document match as Windows matches file names:
// without regard to case, one whole character at a time. Single-byte characters compare by
// their folded form, two-byte characters of a double-byte code page by their canonical code
// (fullwidth, Greek and Cyrillic letters and Roman numerals have case there too, and duplicate
// encodings of one character are one name), never by their second byte alone (it is not a
// letter, whatever it looks like). The hash agrees with the comparison, so equal names always
// share a hash.

bool EqualsIgnoringCase(const char* a, const char* b, const CodePageTable& table);

// As the system compares two names of its ANSI code page. Windows takes the names' UTF-16 form
// through its ordinal comparison without regard to case, as NTFS does; other systems compare with
// the current code page's table. Equal names share HashIgnoringCase(name, CurrentCodePage()).
bool EqualsIgnoringCase(const char* a, const char* b);

// Whether `text` begins with `prefix` (compared as above).
bool StartsWithIgnoringCase(const char* text, const char* prefix, const CodePageTable& table);

uint64_t HashIgnoringCase(const char* text, const CodePageTable& table);
