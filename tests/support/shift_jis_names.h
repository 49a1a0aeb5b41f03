#pragma once

// Shift-JIS (code page 932) characters whose second byte looks like ASCII, as the names of a
// Japanese game hold them. Walked byte by byte, such a name splits at a "\" or changes when
// lower-case letters are folded.

// Second byte "\" (0x5C).
#define SJIS_SO "\x83\x5C"    // katakana so
#define SJIS_HYOU "\x95\x5C"  // kanji hyou (table)
#define SJIS_NOU "\x94\x5C"   // kanji nou (ability)
#define SJIS_JUU "\x8F\x5C"   // kanji juu (ten)
#define SJIS_YO "\x97\x5C"    // kanji yo (beforehand)

// Second byte an ASCII letter.
#define SJIS_A "\x83\x41"   // katakana a: "A"
#define SJIS_DI "\x83\x61"  // katakana di: "a"
#define SJIS_TSU "\x83\x63" // katakana tsu: "c"; upper-cased byte by byte it becomes i (83 43)

// Whole words: "tsu-ru" (tool), the same with "i" where the second byte is "C" instead of "c",
// and "aitemu" (item), whose te (83 65) becomes u (83 45) when its "e" is upper-cased.
#define SJIS_TSUURU "\x83\x63\x81\x5B\x83\x8B"
#define SJIS_IIRU "\x83\x43\x81\x5B\x83\x8B"
#define SJIS_AITEMU "\x83\x41\x83\x43\x83\x65\x83\x80"
