#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// How the 8-bit texts of this system (file names, archive names, section names, keys) are walked.
// Names arrive in the ANSI code page of the machine; in a double-byte code page such as Japanese
// 932 a lead byte and the byte after it form one character, and that second byte may well be
// "\" (0x5C) or an ASCII letter. Walking such a name byte by byte would fold the case of half a
// character or split a folder name in two, so every walk, in the version document and in the rez
// archives alike, goes through this table.
struct CodePageTable {
    // The code page's number (932 for Japanese), 0 for plain bytes.
    unsigned number;
    // Non-zero for a byte that starts a two-byte character.
    unsigned char lead[256];
    // The case-folded form of a single-byte character.
    unsigned char fold[256];
    // The canonical code of each two-byte character (lead << 8 | second byte): one code for all
    // the spellings Windows takes as one name (cased letters, duplicate encodings), 65,536
    // entries. Null where no table is known: two-byte characters then compare byte for byte.
    const uint16_t* doubleFold;
    // The digit ('1' to '3') that a single byte reads as when the code page has it as a
    // superscript digit, 0 for every other byte: Windows reads "COM" followed by byte 0xB9 of code
    // page 1252 (superscript one) as the device COM1.
    unsigned char superscriptDigit[256];
};

// The table of the code page this process walks names in: the ANSI code page on Windows; on
// POSIX plain bytes (ASCII case folding, no double-byte characters) unless another one was
// chosen. Read-only after start-up.
const CodePageTable& CurrentCodePage();

// Chooses the code page names are walked in, for a program that handles the names of another
// system: the host build of vexrez packs archives for Japanese Windows with 932. Only POSIX
// builds can choose, between 0 (plain bytes) and 932; Windows keeps its ANSI code page, and there
// the answer only tells whether `number` is it. Returns false for a code page that is not
// available. Call at start-up, before any name is walked and while no other thread runs.
bool ChooseCodePage(unsigned number);

// Plain bytes: no lead bytes, A-Z fold to a-z. The POSIX default, and a base for tests.
CodePageTable AsciiCodePage();

// Japanese (932, Shift-JIS) lead bytes over plain ASCII folding, with the two-byte folds of the
// code page, as a Japanese Windows walks and compares its names; known on every platform, so the
// host tools and the tests can walk such names too.
CodePageTable ShiftJisCodePage();

// The two-byte folds of code page 932 as a `doubleFold` table (generated from the code page's own
// mapping, see shift_jis_fold_table.h).
const uint16_t* ShiftJisDoubleFold();

// The canonical form of the two-byte character at `text` (two bytes there).
inline unsigned FoldedDoubleByte(const char* text, const CodePageTable& table) {
    const unsigned code =
        static_cast<unsigned char>(text[0]) << 8 | static_cast<unsigned char>(text[1]);
    return table.doubleFold != nullptr ? table.doubleFold[code] : code;
}

// Length of the character that starts at `text` (1 or 2). A lead byte followed by the
// terminating zero counts as one character, so a walk never reads past the end.
inline int CharacterLength(const char* text, const CodePageTable& table) {
    const auto first = static_cast<unsigned char>(text[0]);
    return table.lead[first] != 0 && text[1] != '\0' ? 2 : 1;
}

// Length of the whole character at `text[at]`: 1 or 2, or 0 for a lead byte without a second
// byte after it. Every double-byte code page of Windows puts its second bytes at 0x40 or above,
// so a lead byte followed by anything lower (a dot, a separator) or by the end of the text is not
// a character, and how the system would read it is unclear: name checks refuse it.
size_t WholeCharacterLength(std::string_view text, size_t at, const CodePageTable& table);
