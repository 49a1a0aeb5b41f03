#pragma once

#include "launcher/update/code_page.h"

// The lead bytes of Japanese code page 932 over plain ASCII folding: lets the portable tests
// walk Shift-JIS names on any platform.
inline CodePageTable ShiftJisTable() {
    CodePageTable table = AsciiCodePage();
    for (int byte = 0x81; byte <= 0x9F; ++byte) table.lead[byte] = 1;
    for (int byte = 0xE0; byte <= 0xFC; ++byte) table.lead[byte] = 1;
    return table;
}

// Shift-JIS characters whose second byte looks like ASCII.
#define SJIS_SO "\x83\x5C"     // katakana so: second byte is "\"
#define SJIS_HYOU "\x95\x5C"   // kanji hyou: second byte is "\"
#define SJIS_A "\x83\x41"      // katakana a: second byte is "A"
#define SJIS_DI "\x83\x61"     // katakana di: second byte is "a"
