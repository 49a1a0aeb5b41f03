#include "src/core/release/name_compare.h"

#include <gtest/gtest.h>

#include "tests/support/shift_jis_names.h"

#ifdef _WIN32
#include <windows.h>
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

#ifdef _WIN32
// The Windows build folds the letters of the ANSI code page, not only ASCII ones.
TEST(NameCompareTest, FoldsTheLettersOfTheWesternCodePage) {
    ASSERT_EQ(GetACP(), 1252u);
    EXPECT_TRUE(EqualsIgnoringCase(".\\\xC9T\xC9.cab", ".\\\xE9t\xE9.CAB"));
    EXPECT_FALSE(EqualsIgnoringCase("\xC9", "E"));
    EXPECT_EQ(CurrentCodePage().lead[0x83], 0);
}
#endif

}  // namespace
