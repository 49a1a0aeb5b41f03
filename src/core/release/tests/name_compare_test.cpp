#include "src/core/release/name_compare.h"

#include <gtest/gtest.h>

#include "tests/support/shift_jis_names.h"

#ifdef _WIN32
#include <windows.h>

#include "src/core/release/tests/code_page_sweep.h"
#endif

namespace {

TEST(NameCompareTest, FoldsSingleByteLettersAndKeepsDoubleByteCharactersWhole) {
    struct Case {
        const char* a;
        const char* b;
        bool equalInShiftJis;
        bool equalInAscii;
    };
    const Case cases[] = {
        {"GAME_INFO", "game_info", true, true},
        {".\\Game\\Sound.WAV.cab", ".\\gAME\\sOUND.wav.CAB", true, true},
        {"abc", "abcd", false, false},
        {"", "", true, true},
        {"", "a", false, false},
        {"CURR ", "CURR", false, false},
        // The second bytes "A" and "a" belong to two different characters.
        {SJIS_A, SJIS_DI, false, true},
        {".\\" SJIS_SO "\\FILE.cab", ".\\" SJIS_SO "\\file.CAB", true, true},
        {"x" SJIS_A "Y", "X" SJIS_A "y", true, true},
        {"\x83", "\x83", true, true},
    };
    const CodePageTable shiftJis = ShiftJisCodePage();
    const CodePageTable ascii = AsciiCodePage();
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b, shiftJis), c.equalInShiftJis) << c.a << " " << c.b;
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b, ascii), c.equalInAscii) << c.a << " " << c.b;
        // The index relies on equal names sharing a hash.
        if (c.equalInShiftJis) {
            EXPECT_EQ(HashIgnoringCase(c.a, shiftJis), HashIgnoringCase(c.b, shiftJis)) << c.a;
        }
        if (c.equalInAscii) {
            EXPECT_EQ(HashIgnoringCase(c.a, ascii), HashIgnoringCase(c.b, ascii)) << c.a;
        }
    }
    EXPECT_TRUE(StartsWithIgnoringCase("rez_Maps", "REZ", ascii));
    EXPECT_FALSE(StartsWithIgnoringCase("RE", "REZ", ascii));
    EXPECT_FALSE(StartsWithIgnoringCase("R" SJIS_A "Z", "RAZ", shiftJis));
}

// Windows compares the UTF-16 form of names: in code page 932 fullwidth Latin, Greek and
// Cyrillic letters and Roman numerals have case, and the NEC and IBM rows encode some characters
// a second time; all of them are one name however they are spelled.
TEST(NameCompareTest, FoldsTheTwoByteLettersAndDuplicatesOfShiftJis) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"\x82\x60.txt", "\x82\x81.TXT", true},    // fullwidth A, a
        {"\x82\x60", "\x82\x61", false},           // fullwidth A, B
        {"\x83\x9F", "\x83\xBF", true},            // Greek alpha
        {"\x84\x40", "\x84\x70", true},            // Cyrillic a
        {"\x84\x46", "\x84\x76", true},            // Cyrillic io, outside the run of the others
        {"\x84\x40", "\x82\x60", false},           // Cyrillic A is no Latin A
        {"\x87\x54", "\xEE\xEF", true},            // Roman one, NEC and NEC-selected IBM small
        {"\x87\x54", "\xFA\x40", true},            // ... and IBM small
        {"\xFA\x4A", "\xEE\xEF", true},            // IBM capital one and small one
        {"\x81\xE6", "\xFA\x5B", true},            // "because" in three rows
        {"\x87\x9A", "\x81\xE6", true},
        {"\xED\x40", "\xFA\x5C", true},            // one kanji, NEC-selected and IBM
        {"\x82\x60", "A", false},                  // fullwidth and ASCII are two letters
        {SJIS_A, SJIS_DI, false},                   // katakana have no case
        {"\xB1", "\xB2", false},                    // nor half-width ones
    };
    const CodePageTable shiftJis = ShiftJisCodePage();
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b, shiftJis), c.equal) << c.a << " " << c.b;
        if (c.equal) {
            EXPECT_EQ(HashIgnoringCase(c.a, shiftJis), HashIgnoringCase(c.b, shiftJis)) << c.a;
        }
    }
    EXPECT_TRUE(StartsWithIgnoringCase("\x82\x81\x82\x82x", "\x82\x60\x82\x61", shiftJis));
}

// Without a table of two-byte folds, characters compare byte for byte, while the hash must still
// agree with a system that may take two codes as one.
TEST(NameCompareTest, TwoByteCharactersWithoutFoldsHashAlike) {
    CodePageTable unknown = ShiftJisCodePage();
    unknown.doubleFold = nullptr;
    EXPECT_FALSE(EqualsIgnoringCase("\x82\x60", "\x82\x81", unknown));
    EXPECT_EQ(HashIgnoringCase("x\x82\x60", unknown), HashIgnoringCase("X\x82\x81", unknown));
    EXPECT_NE(HashIgnoringCase("x\x82\x60", unknown), HashIgnoringCase("y\x82\x60", unknown));
}

#ifdef _WIN32
// The Windows build folds the letters of the ANSI code page, not only ASCII ones.
TEST(NameCompareTest, FoldsTheLettersOfTheWesternCodePage) {
    ASSERT_EQ(GetACP(), 1252u);
    EXPECT_TRUE(EqualsIgnoringCase(".\\\xC9T\xC9.cab", ".\\\xE9t\xE9.CAB"));
    EXPECT_FALSE(EqualsIgnoringCase("\xC9", "E"));
    EXPECT_EQ(CurrentCodePage().lead[0x83], 0);
}

// The table built from the Western code page against the system's comparison, every pair of
// characters; and its superscript digits, which device names read as digits.
TEST(NameCompareTest, TheWesternTableTakesAsOneNameWhatWindowsTakesAsOne) {
    EXPECT_EQ(Disagreements(EveryCharacter(CurrentCodePage()), CurrentCodePage()), "");
    EXPECT_EQ(CurrentCodePage().superscriptDigit[0xB9], '1');
    EXPECT_EQ(CurrentCodePage().superscriptDigit[0xB2], '2');
    EXPECT_EQ(CurrentCodePage().superscriptDigit[0xB3], '3');
    EXPECT_EQ(CurrentCodePage().superscriptDigit['1'], 0);
    EXPECT_TRUE(EqualsIgnoringCase("\xC9t\xE9", "\xE9T\xC9"));
}
#endif

}  // namespace
