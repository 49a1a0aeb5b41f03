// Runs with the Japanese ANSI code page (932): names in Shift-JIS, as a Japanese Windows has them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "src/core/release/file_name_rule.h"
#include "src/core/release/name_compare.h"
#include "src/core/release/tests/code_page_sweep.h"
#include "src/core/release/version_info_document.h"
#include "tests/support/shift_jis_names.h"

namespace {

TEST(JapaneseCodePageTest, ComparesShiftJisNamesCharacterByCharacter) {
    ASSERT_EQ(GetACP(), 932u);
    EXPECT_NE(CurrentCodePage().lead[0x83], 0);
    EXPECT_EQ(CurrentCodePage().lead[0xB1], 0);  // half-width katakana are single bytes
    EXPECT_FALSE(EqualsIgnoringCase(SJIS_A, SJIS_DI));
    EXPECT_TRUE(EqualsIgnoringCase(".\\" SJIS_SO "\\FILE.cab", ".\\" SJIS_SO "\\file.CAB"));
    EXPECT_TRUE(IsSafeFileListName(".\\" SJIS_HYOU "\\" SJIS_SO ".dat.cab"));
    EXPECT_FALSE(IsSafeFileListName(".\\a\\\x83..\\b.dat.cab"));
}

// The core's generated table of two-byte folds against the system's own comparison, over every
// pair of characters of code page 932.
TEST(JapaneseCodePageTest, TheCoreTakesAsOneNameWhatWindowsTakesAsOne) {
    const std::vector<SweptCharacter> characters = EveryCharacter(CurrentCodePage());
    EXPECT_GT(characters.size(), 9000u);
    EXPECT_EQ(Disagreements(characters, CurrentCodePage()), "");
    EXPECT_EQ(Disagreements(characters, ShiftJisCodePage()), "");
    // The system comparison of whole names: a fullwidth letter and its small form are one name,
    // a katakana "A" and "a" are two.
    EXPECT_TRUE(EqualsIgnoringCase(".\\\x82\x60.txt.cab", ".\\\x82\x81.TXT.cab"));
    EXPECT_TRUE(EqualsIgnoringCase("\x87\x54", "\xFA\x40"));
    EXPECT_FALSE(EqualsIgnoringCase(SJIS_A "x", SJIS_DI "X"));
}

// A release that renames a file only in the case of a fullwidth letter names the same file:
// the document's lookup finds it under either spelling.
TEST(JapaneseCodePageTest, LoadsAndFindsShiftJisFileNames) {
    const std::string text =
        "[REZ_" SJIS_SO "]\nCOUNT=3\nfirst=entry\n"
        "1=.\\game\\" SJIS_SO "\\" SJIS_A ".wav.cab|5|1\n"
        "2=.\\game\\" SJIS_SO "\\" SJIS_DI ".wav.cab|6|1\n";
    VersionInfoDocument document;
    ASSERT_EQ(document.LoadBytes(text.data(), text.size()), 1);
    VersionInfoSection* section = document.FindSection("rez_" SJIS_SO);
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section->BaseName(), SJIS_SO);
    // The two names differ only in the second byte of one character, "A" against "a".
    EXPECT_EQ(section->FindFile(".\\GAME\\" SJIS_SO "\\" SJIS_A ".WAV.CAB"), section->FileAt(0));
    EXPECT_EQ(section->FindFile(".\\GAME\\" SJIS_SO "\\" SJIS_DI ".WAV.CAB"), section->FileAt(1));
}

}  // namespace
