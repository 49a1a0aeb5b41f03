#include "src/core/release/file_name_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
        {".\\a\\\x83..\\b.dat.cab", false, false},  // as bytes, a folder ending in a dot
        {".\\abc" SJIS_A "cab", false, true},  // cutting the extension splits the character
        {".\\a.dat.cab\x83", false, false},  // as bytes, installed as "a.dat."
    };
    const CodePageTable shiftJis = ShiftJisCodePage();
    const CodePageTable ascii = AsciiCodePage();
    for (const DoubleByteCase& c : cases) {
        EXPECT_EQ(IsSafeFileListName(c.name, shiftJis), c.safeInShiftJis) << c.name;
        EXPECT_EQ(IsSafeFileListName(c.name, ascii), c.safeInAscii) << c.name;
    }
}

// Windows opens a device for CON, PRN, AUX, NUL, COMn and LPTn before the first dot, in any folder,
// and drops a final dot or space: such names would reach another file than the one named. Each
// name is checked by all three rules, as a file-list name, as one component and as a relative
// name.
TEST(FileNameRuleTest, RefusesDeviceNamesAndNamesEndingInADotOrASpace) {
    struct DeviceCase {
        const char* path;  // "\"-separated, as installed
        bool safe;
    };
    const DeviceCase cases[] = {
        {"aux.txt", false},         {"AUX", false},           {"Con.dat", false},
        {"nul.wav", false},         {"prn.tar.gz", false},    {"com1.x", false},
        {"LPT9", false},            {"con .txt", false},      {"Sound\\con.wav", false},
        {"aux\\x.txt", false},      {"a.", false},            {"a ", false},
        {"a.\\b.txt", false},       {"a \\b.txt", false},     {"x.txt.", false},
        {"auxiliary.txt", true},    {"con_.txt", true},       {"com0.txt", true},
        {"com10.txt", true},        {"lpt.txt", true},        {"xaux.txt", true},
        {"a.b\\c", true},           {" a.txt", true},         {"com\xB9.txt", true},
        {SJIS_SO ".", false},       {"com" SJIS_SO ".txt", true},
    };
    const CodePageTable shiftJis = ShiftJisCodePage();
    for (const DeviceCase& c : cases) {
        const std::string listed = std::string(".\\") + c.path + ".cab";
        EXPECT_EQ(IsSafeFileListName(listed.c_str(), shiftJis), c.safe) << c.path;
        EXPECT_EQ(IsSafeRelativeName(c.path, shiftJis), c.safe) << c.path;
        if (std::string_view(c.path).find('\\') == std::string_view::npos) {
            EXPECT_EQ(IsSafeComponentName(c.path, shiftJis), c.safe) << c.path;
        }
    }
}

// Windows reads the superscript digits of its Western code page as digits in device names: with
// 1252, COM followed by byte 0xB9 is COM1. In Shift-JIS that byte is a half-width katakana.
TEST(FileNameRuleTest, ReadsSuperscriptDigitsAsTheCodePageHasThem) {
    CodePageTable western = AsciiCodePage();
    western.superscriptDigit[0xB9] = '1';
    western.superscriptDigit[0xB2] = '2';
    western.superscriptDigit[0xB3] = '3';
    for (const char* name : {"COM\xB9.txt", "lpt\xB2", "Com\xB3 .dat"}) {
        EXPECT_FALSE(IsSafeComponentName(name, western)) << name;
        EXPECT_TRUE(IsSafeComponentName(name, ShiftJisCodePage())) << name;
    }
    EXPECT_FALSE(IsSafeFileListName(".\\a\\lpt\xB2.txt.cab", western));
#ifdef _WIN32
    // This test program runs with code page 1252, whose table the system's conversion builds.
    EXPECT_FALSE(IsSafeComponentName("COM\xB9.txt"));
    EXPECT_TRUE(IsSafeComponentName("COM\xBC.txt"));  // one quarter is no digit
#endif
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
