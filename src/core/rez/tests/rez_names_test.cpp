// The name rules of the rez code, in Japanese code page 932 and in plain bytes: the same name
// may be one thing or the other depending on whether its second bytes are walked over.
#include "src/core/rez/rez_names.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/shift_jis_names.h"

namespace {

const CodePageTable kShiftJis = ShiftJisCodePage();
const CodePageTable kPlain = AsciiCodePage();

TEST(RezNamesTest, UpperCasesAsciiLettersOutsideDoubleByteCharacters) {
    struct Case {
        const char* name;
        const char* inShiftJis;
        const char* inPlainBytes;
    };
    const Case cases[] = {
        {"readme", "README", "README"},
        {"a.b.txt", "A.B.TXT", "A.B.TXT"},
        {SJIS_TSUURU, SJIS_TSUURU, SJIS_IIRU},
        {SJIS_AITEMU, SJIS_AITEMU, "\x83\x41\x83\x43\x83\x45\x83\x80"},
        {"x" SJIS_DI "y", "X" SJIS_DI "Y", "X\x83\x41Y"},
        {"\xE9t\xE9", "\xE9t\xE9", "\xE9T\xE9"},  // E9 leads in 932, "e acute" in plain bytes
        {"ab\x83", "AB\x83", "AB\x83"},           // a lead byte at the end is one byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUpperAscii(c.name, kShiftJis), c.inShiftJis) << c.name;
        EXPECT_EQ(ToUpperAscii(c.name, kPlain), c.inPlainBytes) << c.name;
    }
}

TEST(RezNamesTest, ComparesCharactersWholeIgnoringTheCaseOfAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool equalInShiftJis;
        bool equalInPlainBytes;
    };
    const Case cases[] = {
        {"Readme", "README", true, true},
        {"abc", "abd", false, false},
        {"abc", "abcd", false, false},
        {"", "", true, true},
        // The second bytes "c" and "C" belong to two different characters, tsu and i.
        {SJIS_TSUURU, SJIS_IIRU, false, true},
        {SJIS_A, SJIS_DI, false, true},
        {"x" SJIS_SO "y", "X" SJIS_SO "Y", true, true},
        {"\xE9", "\xC9", false, false},  // only ASCII letters have a case here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualIgnoringCase(c.a, c.b, kShiftJis), c.equalInShiftJis) << c.a << " " << c.b;
        EXPECT_EQ(EqualIgnoringCase(c.a, c.b, kPlain), c.equalInPlainBytes) << c.a << " " << c.b;
    }
}

TEST(RezNamesTest, SplitsFileNamesAtTheLastDot) {
    struct Case {
        const char* name;
        const char* base;
        const char* extension;
    };
    const Case cases[] = {
        {"a.b.txt", "a.b", ".txt"},   {"noext", "noext", ""},
        {".hidden", "", ".hidden"},   {"dot.", "dot", "."},
        {SJIS_SO ".txt", SJIS_SO, ".txt"},
        {"a" SJIS_HYOU "b." SJIS_TSU, "a" SJIS_HYOU "b", "." SJIS_TSU},
    };
    for (const Case& c : cases) {
        std::string base;
        std::string extension;
        SplitFileName(c.name, base, extension, kShiftJis);
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(extension, c.extension) << c.name;
    }
}

TEST(RezNamesTest, FindsSeparatorsOnlyBetweenCharacters) {
    struct Case {
        const char* path;
        size_t lastInShiftJis;
        size_t lastInPlainBytes;
        const char* withBackslashInShiftJis;
    };
    const size_t none = std::string::npos;
    const Case cases[] = {
        {"C:\\game\\UI", 7, 7, "C:\\game\\UI\\"},
        {"C:\\game\\UI\\", 10, 10, "C:\\game\\UI\\"},
        {"game/UI", 4, 4, "game/UI\\"},
        {"game\\" SJIS_HYOU, 4, 6, "game\\" SJIS_HYOU "\\"},
        {SJIS_SO, none, 1, SJIS_SO "\\"},
        {"", none, none, "\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LastSeparator(c.path, kShiftJis), c.lastInShiftJis) << c.path;
        EXPECT_EQ(LastSeparator(c.path, kPlain), c.lastInPlainBytes) << c.path;
        EXPECT_EQ(WithBackslash(c.path, kShiftJis), c.withBackslashInShiftJis) << c.path;
    }
}

TEST(RezNamesTest, ArchiveNamesThatCouldLeaveTheTargetFolderAreRefused) {
    struct Case {
        std::string name;
        bool safeInShiftJis;
        bool safeInPlainBytes;
    };
    const Case cases[] = {
        {"README.TXT", true, true},
        {"", true, true},  // a directory without a name stays in its parent's folder
        {"a.b", true, true},
        {"..", false, false},
        {". .", false, false},
        {"...", false, false},
        {"a\\b", false, false},
        {"a/b", false, false},
        {"C:x", false, false},
        {SJIS_SO SJIS_HYOU ".DAT", true, false},
        {SJIS_NOU SJIS_JUU SJIS_YO, true, false},
        {"\x83/..", false, false},  // a lead byte cannot take a separator as its second byte
        {"ab\x83", false, true},    // half a character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeArchiveName(c.name, kShiftJis), c.safeInShiftJis) << c.name;
        EXPECT_EQ(IsSafeArchiveName(c.name, kPlain), c.safeInPlainBytes) << c.name;
    }
}

}  // namespace
