#include "src/core/text/code_page.h"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/shift_jis_names.h"

namespace {

TEST(CodePageTest, WholeCharactersAreOneOrTwoBytesAndBrokenOnesNone) {
    struct Case {
        std::string_view text;
        size_t at;
        size_t inShiftJis;
        size_t inPlainBytes;
    };
    const Case cases[] = {
        {"a", 0, 1, 1},
        {SJIS_SO "x", 0, 2, 1},
        {SJIS_SO "x", 1, 1, 1},  // a second byte seen on its own is a character of its own
        {"\xB1", 0, 1, 1},       // half-width katakana are single bytes
        {"\x83", 0, 0, 1},       // a lead byte at the end
        {"\x83.", 0, 0, 1},      // a lead byte before a byte that is no second byte
        {"\x83/", 0, 0, 1},
        {"\x83\x7F", 0, 0, 1},
        {"\x83\x40", 0, 2, 1},
        {"\xFC\xFC", 0, 2, 1},
    };
    const CodePageTable shiftJis = ShiftJisCodePage();
    const CodePageTable plain = AsciiCodePage();
    for (const Case& c : cases) {
        EXPECT_EQ(WholeCharacterLength(c.text, c.at, shiftJis), c.inShiftJis) << c.text;
        EXPECT_EQ(WholeCharacterLength(c.text, c.at, plain), c.inPlainBytes) << c.text;
    }
    EXPECT_EQ(shiftJis.number, 932u);
    EXPECT_EQ(plain.number, 0u);
}

#ifdef _WIN32
// A Windows program walks the names of its system: its ANSI code page (1252 in this test run).
TEST(CodePageTest, WindowsKeepsItsAnsiCodePage) {
    EXPECT_EQ(CurrentCodePage().number, 1252u);
    EXPECT_TRUE(ChooseCodePage(1252));
    EXPECT_FALSE(ChooseCodePage(932));
    EXPECT_FALSE(ChooseCodePage(0));
    EXPECT_EQ(CurrentCodePage().lead[0x83], 0);
}
#else
// A POSIX program walks plain bytes until it chooses Japanese 932, the one other code page known.
TEST(CodePageTest, PosixWalksPlainBytesUnlessJapaneseIsChosen) {
    EXPECT_EQ(CurrentCodePage().number, 0u);
    EXPECT_EQ(CurrentCodePage().lead[0x83], 0);
    EXPECT_FALSE(ChooseCodePage(1252));
    EXPECT_EQ(CurrentCodePage().number, 0u);
    ASSERT_TRUE(ChooseCodePage(932));
    EXPECT_EQ(CurrentCodePage().number, 932u);
    EXPECT_NE(CurrentCodePage().lead[0x83], 0);
    EXPECT_EQ(CurrentCodePage().fold['A'], 'a');
    ASSERT_TRUE(ChooseCodePage(0));
    EXPECT_EQ(CurrentCodePage().lead[0x83], 0);
}
#endif

}  // namespace
