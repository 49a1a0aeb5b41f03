#pragma once

// How the 8-bit texts of this system (file names, section names, keys) are walked and compared.
// Names arrive in the ANSI code page of the machine; in a double-byte code page such as Japanese
// 932 a lead byte and the byte after it form one character, and that second byte may well be
// "\" (0x5C) or an ASCII letter. Walking such a name byte by byte would fold the case of half a
// character or split a folder name in two, so every walk goes through this table.
struct CodePageTable {
    // Non-zero for a byte that starts a two-byte character.
    unsigned char lead[256];
    // The case-folded form of a single-byte character.
    unsigned char fold[256];
};

// The table of the code page this process runs in: the ANSI code page on Windows, plain ASCII
// case folding without double-byte characters on POSIX. Built on first use, then read-only.
const CodePageTable& CurrentCodePage();

// Plain ASCII: no lead bytes, A-Z fold to a-z. The POSIX table, and a base for tests.
CodePageTable AsciiCodePage();

// Length of the character that starts at `text` (1 or 2). A lead byte followed by the
// terminating zero counts as one character, so a walk never reads past the end.
inline int CharacterLength(const char* text, const CodePageTable& table) {
    const auto first = static_cast<unsigned char>(text[0]);
    return table.lead[first] != 0 && text[1] != '\0' ? 2 : 1;
}
