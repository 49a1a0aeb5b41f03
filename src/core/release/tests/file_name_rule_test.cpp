#include "src/core/release/file_name_rule.h"

#include <gtest/gtest.h>

#include "tests/support/shift_jis_names.h"

namespace {

struct Case {
    const char* name;
    bool safe;
};

TEST(FileNameRuleTest, AcceptsOnlyNamesThatStayInsideTheirFolders) {
    const Case cases[] = {
        {".\\game.exe.cab", true},
        {".\\game\\Sound\\music\\theme.wav.cab", true},
        {"./unix/style.txt.cab", true},
        {".\\mixed/separators\\x.txt.cab", true},
        {".\\a b\\c d.txt.cab", true},
        {".\\a.b\\c..d.e.cab", true},
        {".\\x.cab", true},  // the shortest: one character once the extension is cut
        {".\\\xC9t\xE9.txt.cab", true},
        {"", false},
        {".", false},
        {".\\", false},
        {".\\.cab", false},
        {"..\\a.dat.cab", false},
        {"\\a.dat.cab", false},
        {"a\\b.dat.cab", false},
        {".a\\b.dat.cab", false},
        {".\\..\\a.dat.cab", false},
        {".\\a\\..\\..\\b.dat.cab", false},
        {".\\a\\...\\b.dat.cab", false},
        {".\\a\\. .\\b.dat.cab", false},
        {".\\a\\.. \\b.dat.cab", false},
        {".\\a\\.\\b.dat.cab", false},
        {".\\a\\...cab", false},   // installed as ".\a\.."
        {".\\a\\ ...cab", false},  // installed as ".\a\ .."
        {".\\a\\.cab", false},     // installed as ".\a\"
        {".\\\\server\\share\\x.dat.cab", false},
        {".\\a\\\\b.dat.cab", false},
        {".\\a\\b.dat.cab\\", false},
        {".\\C:\\Windows\\x.dll.cab", false},
        {".\\a.dat.cab:stream", false},
        {".\\a*.dat.cab", false},
        {".\\a?.dat.cab", false},
        {".\\a\tb.dat.cab", false},
        {".\\a\x7F.dat.cab", false},
        {".\\a\x1F.dat.cab", false},
    };
    const CodePageTable ascii = AsciiCodePage();
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeFileListName(c.name, ascii), c.safe) << c.name;
    }
}

// In a double-byte code page the second byte of a character may be "\"; it neither ends a name
// nor starts one, and a lead byte must be followed by a real second byte.
TEST(FileNameRuleTest, WalksDoubleByteCharactersWhole) {
    struct DoubleByteCase {
        const char* name;
        bool safeInShiftJis;
        bool safeInAscii;
    };
    const DoubleByteCase cases[] = {
        {".\\" SJIS_SO "\\a.dat.cab", true, false},
        {".\\" SJIS_HYOU ".dat.cab", true, true},
        {".\\game\\" SJIS_HYOU "\\" SJIS_SO ".dat.cab", true, false},
        {".\\a\\\x83..\\b.dat.cab", false, true},
        {".\\abc" SJIS_A "cab", false, true},  // cutting the extension splits the character
        {".\\a.dat.cab\x83", false, true},
    };
    const CodePageTable shiftJis = ShiftJisCodePage();
    const CodePageTable ascii = AsciiCodePage();
    for (const DoubleByteCase& c : cases) {
        EXPECT_EQ(IsSafeFileListName(c.name, shiftJis), c.safeInShiftJis) << c.name;
        EXPECT_EQ(IsSafeFileListName(c.name, ascii), c.safeInAscii) << c.name;
    }
}

TEST(FileNameRuleTest, AcceptsOnlySingleProperNamesAsComponents) {
    const Case cases[] = {
        {"Sound", true},   {"Maps.v2", true}, {"a b", true}, {"\xC9t\xE9", true},
        {"", false},       {".", false},      {"..", false}, {"...", false},
        {" ", false},      {". .", false},    {"a\\b", false}, {"a/b", false},
        {"C:", false},     {"a*", false},     {"a?", false}, {"a\nb", false},
    };
    const CodePageTable ascii = AsciiCodePage();
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeComponentName(c.name, ascii), c.safe) << c.name;
    }
    EXPECT_TRUE(IsSafeComponentName(SJIS_SO, ShiftJisCodePage()));
    EXPECT_FALSE(IsSafeComponentName(SJIS_SO, ascii));
    EXPECT_FALSE(IsSafeComponentName("a\x83", ShiftJisCodePage()));
}

// Cabinet entry names come from the download host and land below the destination folder as they
// stand: anything that names a root, a drive or a step up must be refused.
TEST(FileNameRuleTest, AcceptsOnlyRelativeNamesThatStayBelowTheirFolder) {
    const Case cases[] = {
        {"c.txt", true},
        {"a\\b\\c.txt", true},
        {"a/b/c.txt", true},
        {"a b\\c..d", true},
        {"", false},
        {"..\\evil.txt", false},
        {"a\\..\\..\\evil.txt", false},
        {"a\\. .\\evil.txt", false},
        {"a/../evil.txt", false},
        {"..", false},
        {"\\evil.txt", false},
        {"/evil.txt", false},
        {"\\\\server\\share\\evil.txt", false},
        {"C:evil.txt", false},
        {"C:\\evil.txt", false},
        {"a\\\\b.txt", false},
        {"a\\", false},
        {"a\\b.txt:stream", false},
        {"a*.txt", false},
        {"a\tb.txt", false},
    };
    const CodePageTable ascii = AsciiCodePage();
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeRelativeName(c.name, ascii), c.safe) << c.name;
    }
    // The second byte of a Shift-JIS character may be "\": it separates nothing.
    EXPECT_TRUE(IsSafeRelativeName("a\\" SJIS_SO, ShiftJisCodePage()));
    EXPECT_FALSE(IsSafeRelativeName("a\\" SJIS_SO, ascii));
    EXPECT_FALSE(IsSafeRelativeName("a\\\x83", ShiftJisCodePage()));  // half a character
}

}  // namespace
