/*
 * Tests for VersionInfoDocument, a text of headed sections in which each header is followed by a
 * COUNT line and exactly that many entry lines. Texts are built line by line and passed to
 * LoadBytes, or written into a scratch folder and read through Load and LoadFile. A loaded
 * document is then queried by section name or index, by key within a section and, for sections
 * whose name makes them file lists, by file name; each file has a stamp, a number and a state that
 * can be changed. The tables check the strict line format, the lenient number reading inside it,
 * and the refusal of file names that would leave their folder.
 */
#include "src/core/release/version_info_document.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/support/scratch_folder.h"

namespace {

// The lines joined, each ended by a line feed.
std::string Lines(std::initializer_list<const char*> lines) {
    // Every line gets its line feed, the last one included, because the loader refuses a text
    // whose last line lacks one.
    std::string text;
    for (const char* line : lines) text.append(line).append("\n");
    return text;
}

// LoadBytes returns 1 when the text loads and 0 when it is refused, and the tables compare against
// those values.
int Load(VersionInfoDocument& document, const std::string& text) {
    return document.LoadBytes(text.data(), text.size());
}

// Four sections, one of each type the name decides. Each file value is name|stamp|number. The REZ
// section's entry 0 looks like a file but is skipped, so that section has three entries and two
// files.
const std::string kWorkedExample = Lines({
    "[GAME_VERSION]",
    "COUNT=1",
    "CURR=1052",
    "[GAME_INFO]",
    "COUNT=3",
    "FULLUPDATE=2",
    "EXECUTABLE=game.exe",
    "FORCESETTING=3",
    "[FILES]",
    "COUNT=2",
    "1=.\\game.exe.cab|17|512",
    "2=.\\bin\\engine.dll.cab|9|256",
    "[REZ_Sound]",
    "COUNT=3",
    "0=.\\not\\a\\file.cab|1|1",
    "1=.\\game\\Sound\\click.wav.cab|17|8",
    "2=.\\game\\Sound\\music\\theme.wav.cab|4|64",
});

TEST(VersionInfoDocumentTest, AnswersEveryQueryOnTheWorkedExample) {
    VersionInfoDocument document;
    ASSERT_EQ(Load(document, kWorkedExample), 1);
    EXPECT_EQ(document.IsLoaded(), 1);
    ASSERT_EQ(document.SectionCount(), 4);
    // An index outside 0 to SectionCount()-1, including a negative one, gives null.
    EXPECT_EQ(document.SectionAt(-1), nullptr);
    EXPECT_EQ(document.SectionAt(4), nullptr);

    // Section names match without regard to case.
    const VersionInfoSection* version = document.FindSection("game_version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version, document.SectionAt(0));
    EXPECT_EQ(version->Type(), SectionGameVersion);
    EXPECT_STREQ(version->GetValue("curr"), "1052");
    // A section that is not a file list reports no files, even though it has entries.
    EXPECT_EQ(version->FileCount(), 0);
    EXPECT_EQ(version->FileAt(0), nullptr);

    const VersionInfoSection* info = document.FindSection("GAME_INFO");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Type(), SectionGameInfo);
    EXPECT_EQ(info->EntryCount(), 3);
    EXPECT_STREQ(info->GetValue("FULLUPDATE"), "2");
    EXPECT_STREQ(info->GetValue("Executable"), "game.exe");
    EXPECT_STREQ(info->GetValue("FORCESETTING"), "3");
    // CURR is not a key of GAME_INFO, yet GetValue returns "0": a missing key gives "0" rather
    // than null.
    EXPECT_STREQ(info->GetValue("CURR"), "0");

    VersionInfoSection* files = document.FindSection("files");
    ASSERT_NE(files, nullptr);
    // Type is a bit set. The two list kinds carry SectionHasFileList ORed onto their own kind.
    EXPECT_EQ(files->Type(), SectionFiles | SectionHasFileList);
    ASSERT_EQ(files->FileCount(), 2);
    // File names match without regard to case, while the stored name keeps the spelling from the
    // text.
    const FileListEntry* engine = files->FindFile(".\\BIN\\Engine.DLL.cab");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine, files->FileAt(1));
    EXPECT_STREQ(engine->name, ".\\bin\\engine.dll.cab");
    EXPECT_EQ(engine->stamp, 9);
    EXPECT_EQ(engine->number, 256);
    EXPECT_EQ(engine->state, 0u);
    // Each section keeps its own file list, so a file of REZ_Sound is not found through FILES.
    EXPECT_EQ(files->FindFile(".\\game\\Sound\\click.wav.cab"), nullptr);

    VersionInfoSection* sound = document.FindSection("REZ_SOUND");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Type(), SectionRez | SectionHasFileList);
    // BaseName is what follows the REZ prefix and its separator, with the case kept as written.
    EXPECT_STREQ(sound->BaseName(), "Sound");
    EXPECT_EQ(sound->EntryCount(), 3);
    ASSERT_EQ(sound->FileCount(), 2);
    EXPECT_STREQ(sound->FileAt(0)->name, ".\\game\\Sound\\click.wav.cab");
    EXPECT_STREQ(sound->FileAt(1)->name, ".\\game\\Sound\\music\\theme.wav.cab");
    EXPECT_EQ(sound->FileAt(1)->stamp, 4);
    EXPECT_EQ(sound->FileAt(1)->number, 64);
    // The first entry of a REZ section is not a file, whatever it looks like.
    EXPECT_EQ(sound->FindFile(".\\not\\a\\file.cab"), nullptr);
    // The skipped first entry is still reachable as a plain key and value.
    EXPECT_STREQ(sound->GetValue("0"), ".\\not\\a\\file.cab|1|1");

    // Setting one file's state to 2 through FindFile makes HasMarkedFiles report 1, and
    // SetAllFileStates(0) clears it again.
    EXPECT_EQ(sound->HasMarkedFiles(), 0);
    sound->FindFile(".\\game\\sound\\CLICK.wav.cab")->state = 2;
    EXPECT_EQ(sound->HasMarkedFiles(), 1);
    sound->SetAllFileStates(0);
    EXPECT_EQ(sound->HasMarkedFiles(), 0);
    // SetAllFileStates writes the same state into each file of the section.
    sound->SetAllFileStates(1);
    EXPECT_EQ(sound->FileAt(0)->state, 1u);
    EXPECT_EQ(sound->FileAt(1)->state, 1u);

    EXPECT_EQ(document.FindSection("REZ_Maps"), nullptr);
}

// The text is judged strictly after every CR byte is removed, wherever it stands, so a line of
// nothing but CR counts as blank. Blank lines, a missing final line feed, or a COUNT that differs
// from the number of lines after it refuse the whole text. The COUNT key matches in any case but
// must be spelled exactly. A negative COUNT means no entries.
TEST(VersionInfoDocumentTest, LoadsOnlyDocumentsOfTheStrictFormat) {
    struct Case {
        const char* what;
        std::string text;
        int loads;
    };
    const std::string ok = Lines({"[GAME_VERSION]", "COUNT=1", "CURR=1052"});
    // A key may have 63 characters and a value 259, so the longest line that loads has 63+1+259 =
    // 323 characters. A 340-character line, a 64-character section name or a 64-character stamp
    // field is refused. In FILES, anything after the third field refuses the text, except a single
    // closing bar. The same value in a plain section is no file and loads, and a REZ section's
    // first entry is not checked.
    const Case cases[] = {
        {"a plain section", ok, 1},
        {"CR anywhere in a line is dropped", "[GAME_\rVERSION]\r\nCOUNT=1\r\r\nCURR=1\r052\n", 1},
        {"no line feed after the last line", ok.substr(0, ok.size() - 1), 0},
        {"blank line between sections", ok + "\n" + ok, 0},
        {"blank line at the end", ok + "\n", 0},
        {"a line of nothing but CR is blank", ok + "\r\n", 0},
        {"fewer lines than COUNT", Lines({"[A]", "COUNT=3", "a=1", "b=2"}), 0},
        {"more lines than COUNT", Lines({"[A]", "COUNT=1", "a=1", "b=2"}), 0},
        {"count line with another key", Lines({"[A]", "NUMBER=1", "a=1"}), 0},
        {"count key in any case", Lines({"[A]", "count=1", "a=1"}), 1},
        {"COUNT with spaces is another key", Lines({"[A]", "COUNT =1", "a=1"}), 0},
        {"header only", Lines({"[A]"}), 0},
        {"header with an empty name", Lines({"[]", "COUNT=0"}), 0},
        {"header with an equals sign", Lines({"[A=B]", "COUNT=0"}), 0},
        {"NUL byte", std::string("[A]\nCOUNT=1\na=\0\n", 16), 0},
        {"COUNT far beyond the text", Lines({"[A]", "COUNT=2147483647", "a=1"}), 0},
        {"entry without equals sign", Lines({"[A]", "COUNT=1", "just a value"}), 1},
        {"negative COUNT means no entries", Lines({"[A]", "COUNT=-4", "[B]", "COUNT=0"}), 1},
        {"fourth field with a character", Lines({"[FILES]", "COUNT=1", "1=.\\a.exe.cab|1|2|x"}), 0},
        {"fourth field of a bar", Lines({"[FILES]", "COUNT=1", "1=.\\a.exe.cab|1|2||"}), 0},
        {"final bar after the third field", Lines({"[FILES]", "COUNT=1", "1=.\\a.exe.cab|1|2|"}), 1},
        {"fourth field in a plain section is no file",
         Lines({"[FILES2]", "COUNT=1", "1=.\\a.exe.cab|1|2|x"}), 1},
        {"REZ first entry is not checked", Lines({"[REZ_A]", "COUNT=1", "x=..\\..\\x|1|2|3"}), 1},
        {"longest line", Lines({"[A]", "COUNT=1", (std::string(63, 'k') + "=" +
                                                   std::string(259, 'v')).c_str()}), 1},
        {"key too long", Lines({"[A]", "COUNT=1", (std::string(64, 'k') + "=v").c_str()}), 0},
        {"value too long", Lines({"[A]", "COUNT=1", ("k=" + std::string(260, 'v')).c_str()}), 0},
        {"line too long", Lines({"[A]", "COUNT=1", std::string(340, 'v').c_str()}), 0},
        {"section name too long", Lines({("[" + std::string(64, 'n') + "]").c_str(), "COUNT=0"}),
         0},
        {"stamp text too long",
         Lines({"[FILES]", "COUNT=1", ("1=.\\a.exe.cab|" + std::string(64, '1')).c_str()}), 0},
    };
    for (const Case& c : cases) {
        VersionInfoDocument document;
        // The load result and IsLoaded agree, and a refused text leaves no sections behind.
        EXPECT_EQ(Load(document, c.text), c.loads) << c.what;
        EXPECT_EQ(document.IsLoaded(), c.loads) << c.what;
        if (c.loads == 0) {
            EXPECT_EQ(document.SectionCount(), 0) << c.what;
        }
    }
}

TEST(VersionInfoDocumentTest, KeepsKeysAndValuesExactlyAsWritten) {
    struct Case {
        const char* what;
        std::string text;
        const char* key;
        const char* value;
    };
    // Keys and values are not trimmed: spaces around '=' stay with them, so "curr " with its space
    // finds " 1052". Only the first '=' splits the line. A line without one has an empty key and
    // the whole line as its value. Of two keys that differ only in case, the first wins. COUNT
    // itself is read leniently, so " +1 entries" counts one.
    const Case cases[] = {
        {"spaces around the equals sign belong to key and value",
         Lines({"[GAME_VERSION]", "COUNT=1", "CURR = 1052"}), "CURR", "0"},
        {"... so the key ends with a space", Lines({"[GAME_VERSION]", "COUNT=1", "CURR = 1052"}),
         "curr ", " 1052"},
        {"COUNT=0 has no entries", Lines({"[GAME_VERSION]", "COUNT=0"}), "CURR", "0"},
        {"CR inside a value is dropped", "[GAME_VERSION]\nCOUNT=1\nCURR=10\r52\n", "CURR", "1052"},
        {"first of two equal keys", Lines({"[GAME_VERSION]", "COUNT=2", "CURR=1", "curr=2"}),
         "Curr", "1"},
        {"no equals sign: empty key, whole line", Lines({"[GAME_VERSION]", "COUNT=1", "CURR"}), "",
         "CURR"},
        {"empty value", Lines({"[GAME_VERSION]", "COUNT=1", "CURR="}), "CURR", ""},
        {"a second equals sign stays in the value", Lines({"[GAME_VERSION]", "COUNT=1", "A=b=c"}),
         "A", "b=c"},
        {"lenient COUNT", Lines({"[GAME_VERSION]", "COUNT= +1 entries", "CURR=5"}), "CURR", "5"},
    };
    for (const Case& c : cases) {
        VersionInfoDocument document;
        ASSERT_EQ(Load(document, c.text), 1) << c.what;
        ASSERT_EQ(document.SectionCount(), 1) << c.what;
        EXPECT_STREQ(document.SectionAt(0)->GetValue(c.key), c.value) << c.what;
    }
}

TEST(VersionInfoDocumentTest, ReadsFileDescriptions) {
    struct Case {
        const char* value;
        const char* name;
        int64_t stamp;
        int32_t number;
    };
    // Stamp and number are read leniently. Leading spaces and a sign are taken, and reading stops
    // at the first non-digit, so " -42abc" gives -42. An empty or non-numeric field gives 0, as
    // "x17" does. Out-of-range values clamp: twenty nines give INT64_MAX and -99999999999 gives
    // INT32_MIN. The name is everything before the first bar, and forward slashes are accepted.
    const Case cases[] = {
        {".\\bare.exe.cab", ".\\bare.exe.cab", 0, 0},
        {".\\a.exe.cab|", ".\\a.exe.cab", 0, 0},
        {".\\a.exe.cab|17", ".\\a.exe.cab", 17, 0},
        {".\\a.exe.cab|17|512|", ".\\a.exe.cab", 17, 512},
        {".\\a.exe.cab||512", ".\\a.exe.cab", 0, 512},
        {".\\a.exe.cab|  -42abc| +7 ", ".\\a.exe.cab", -42, 7},
        {".\\a.exe.cab|x17|", ".\\a.exe.cab", 0, 0},
        {".\\a.exe.cab|9223372036854775807|2147483647", ".\\a.exe.cab", INT64_MAX, INT32_MAX},
        {".\\a.exe.cab|99999999999999999999|-99999999999", ".\\a.exe.cab", INT64_MAX, INT32_MIN},
        {".\\a.exe.cab|-9223372036854775808", ".\\a.exe.cab", INT64_MIN, 0},
        {"./unix/style.txt.cab|1|2", "./unix/style.txt.cab", 1, 2},
    };
    for (const Case& c : cases) {
        VersionInfoDocument document;
        ASSERT_EQ(Load(document, Lines({"[FILES]", "COUNT=1", ("1=" + std::string(c.value)).c_str()})),
                  1)
            << c.value;
        // The single entry of a FILES section is file 0; only REZ sections skip their first entry.
        const FileListEntry* file = document.SectionAt(0)->FileAt(0);
        ASSERT_NE(file, nullptr) << c.value;
        EXPECT_STREQ(file->name, c.name) << c.value;
        EXPECT_EQ(file->stamp, c.stamp) << c.value;
        EXPECT_EQ(file->number, c.number) << c.value;
        EXPECT_EQ(file->state, 0u) << c.value;
    }
}

TEST(VersionInfoDocumentTest, DecidesTheTypeFromTheName) {
    struct Case {
        const char* header;
        uint32_t type;
        const char* baseName;
    };
    // REZ is recognised in any case, followed by '_' or '-'. FILES, GAME_VERSION and GAME_INFO are
    // recognised only as the whole name, in any case, so FILES2 and GAME_INFO2 are plain. A first
    // line without brackets still loads, as a plain section.
    const Case cases[] = {
        {"[REZ_Maps]", SectionRez | SectionHasFileList, "Maps"},
        {"[rez_Maps]", SectionRez | SectionHasFileList, "Maps"},
        {"[Rez-Maps]", SectionRez | SectionHasFileList, "Maps"},
        {"[FILES]", SectionFiles | SectionHasFileList, ""},
        {"[files]", SectionFiles | SectionHasFileList, ""},
        {"[FILES2]", SectionPlain, ""},
        {"[GAME_VERSION]", SectionGameVersion, ""},
        {"[game_info]", SectionGameInfo, ""},
        {"[GAME_INFO2]", SectionPlain, ""},
        {"(anything)", SectionPlain, ""},
    };
    for (const Case& c : cases) {
        VersionInfoDocument document;
        ASSERT_EQ(Load(document, Lines({c.header, "COUNT=0"})), 1) << c.header;
        const VersionInfoSection* section = document.SectionAt(0);
        EXPECT_EQ(section->Type(), c.type) << c.header;
        // BaseName is compared only for REZ types.
        if ((c.type & SectionRez) != 0) {
            EXPECT_STREQ(section->BaseName(), c.baseName) << c.header;
        }
    }
}

// With a single entry, that entry is the skipped first one, so the section lists no files even
// though the entry looks like a file.
TEST(VersionInfoDocumentTest, ARezSectionWithOneEntryHasNoFiles) {
    VersionInfoDocument document;
    ASSERT_EQ(Load(document, Lines({"[REZ_Maps]", "COUNT=1", "1=.\\game\\Maps\\a.map.cab|1|1"})), 1);
    const VersionInfoSection* maps = document.SectionAt(0);
    EXPECT_EQ(maps->EntryCount(), 1);
    EXPECT_EQ(maps->FileCount(), 0);
    EXPECT_EQ(maps->FileAt(0), nullptr);
    EXPECT_EQ(maps->FindFile(".\\game\\Maps\\a.map.cab"), nullptr);
}

TEST(VersionInfoDocumentTest, FindsTheFirstOfTwoSectionsAndRemovesIt) {
    VersionInfoDocument document;
    ASSERT_EQ(Load(document, Lines({"[REZ_A]", "COUNT=1", "k=first", "[other]", "COUNT=0",
                                    "[rez_a]", "COUNT=1", "k=second"})),
              1);
    ASSERT_EQ(document.SectionCount(), 3);
    // Of two sections whose names differ only in case, FindSection returns the first.
    EXPECT_STREQ(document.FindSection("Rez_A")->GetValue("k"), "first");
    EXPECT_STREQ(document.SectionAt(2)->GetValue("k"), "second");

    // RemoveSection removes only the first section that matches without case and returns 1. Later
    // sections move down one index, so FindSection now reaches the former third section, and a
    // call with nothing left to match returns 0.
    EXPECT_EQ(document.RemoveSection("REZ_A"), 1);
    ASSERT_EQ(document.SectionCount(), 2);
    EXPECT_STREQ(document.SectionAt(0)->Name(), "other");
    EXPECT_STREQ(document.SectionAt(1)->GetValue("k"), "second");
    EXPECT_EQ(document.SectionAt(2), nullptr);
    EXPECT_STREQ(document.FindSection("REZ_A")->GetValue("k"), "second");

    EXPECT_EQ(document.RemoveSection("rez_a"), 1);
    EXPECT_EQ(document.RemoveSection("rez_a"), 0);
    EXPECT_EQ(document.SectionCount(), 1);
    EXPECT_EQ(document.FindSection("other"), document.SectionAt(0));
}

// The index must agree with a walk through the list: every name found at its first place,
// whatever its case, and nothing found that is not there.
TEST(VersionInfoDocumentTest, FindsEveryFileOfALargeListAtItsFirstPlace) {
    constexpr int kFiles = 20000;
    // COUNT is kFiles + 1 so that it covers the duplicate line appended after the loop.
    std::string text = "[FILES]\nCOUNT=" + std::to_string(kFiles + 1) + "\n";
    for (int i = 0; i < kFiles; ++i) {
        text += std::to_string(i) + "=.\\Data\\f" + std::to_string(i) + ".bin.cab|" +
                std::to_string(i) + "\n";
    }
    text += "x=.\\DATA\\F7.BIN.CAB|-1\n";  // a second F7, in another case: never found
    VersionInfoDocument document;
    ASSERT_EQ(Load(document, text), 1);
    VersionInfoSection* files = document.SectionAt(0);
    // The duplicate is still kept as a file; only FindFile passes over it.
    ASSERT_EQ(files->FileCount(), kFiles + 1);
    for (int i = 0; i < kFiles; ++i) {
        const std::string upper = ".\\DATA\\F" + std::to_string(i) + ".BIN.CAB";
        // Each upper-case lookup must return the entry at index i. For i = 7 that is the
        // lower-case f7, not the later F7.
        ASSERT_EQ(files->FindFile(upper.c_str()), files->FileAt(i)) << upper;
    }
    // A name past the last index, a prefix of a stored name and the empty string all find nothing.
    EXPECT_EQ(files->FindFile(".\\data\\f20000.bin.cab"), nullptr);
    EXPECT_EQ(files->FindFile(".\\data\\f1.bin"), nullptr);
    EXPECT_EQ(files->FindFile(""), nullptr);
}

TEST(VersionInfoDocumentTest, RefusesFileListsWithNamesThatLeaveTheirFolders) {
    // Each name goes in as the second entry of both a FILES and a REZ section, after a valid entry
    // 0, so in REZ it is a real file. Either way the whole document must be refused. The cases
    // cover climbing, rooted, drive and share paths, a name without a leading '.\', wildcards, a
    // tab, empty names, device names, and components that end in a dot or space.
    const char* hostile[] = {
        "..\\launcher.exe.cab",         ".\\..\\launcher.exe.cab", ".\\game\\..\\..\\x.dll.cab",
        ".\\C:\\Windows\\x.dll.cab",    ".\\\\server\\share.cab",  ".\\a\\...cab",
        ".\\a\\.cab",                   ".\\.cab",                "x\\y\\z.dat.cab",
        ".\\a*.dat.cab",                ".\\a?.dat.cab",           ".\\a\tb.dat.cab",
        "",                             "|17|5",
        // Windows would open a device, or drop the final dot or space: another file than named.
        ".\\aux.txt.cab",               ".\\Sound\\CON.wav.cab",    ".\\lpt1\\x.dat.cab",
        ".\\a..cab",                    ".\\a \\b.dat.cab",         ".\\a.\\b.dat.cab",
    };
    for (const char* name : hostile) {
        for (const char* header : {"[FILES]", "[REZ_Sound]"}) {
            VersionInfoDocument document;
            // The stamp and number are valid, so any refusal here comes from the name.
            const std::string line = std::string("1=") + name + "|17|5";
            EXPECT_EQ(Load(document, Lines({header, "COUNT=2", "0=.\\ok.dat.cab", line.c_str()})), 0)
                << header << " " << name;
        }
    }
    // The archive's base name is a file name in the folder game.
    for (const char* header : {"[REZ]", "[REZ_]", "[REZ_..]", "[REZ_..\\..\\evil]", "[REZ_a/b]",
                               "[REZ_C:x]", "[REZ_nul]", "[REZ_Sound.]", "[REZ_Sound ]"}) {
        VersionInfoDocument document;
        // A REZ base name that is empty, climbs, holds a separator or a drive, names a device, or
        // ends in a dot or space refuses the document, even when the section has no entries.
        EXPECT_EQ(Load(document, Lines({header, "COUNT=0"})), 0) << header;
    }
}

// Gives each test a scratch folder. Write puts the bytes into a named file there and returns its
// path.
class VersionInfoFileTest : public ::testing::Test {
protected:
    std::string PathOf(const char* name) { return (folder_ / name).string(); }
    std::string Write(const char* name, const std::string& bytes) {
        WriteFileBytes(folder_ / name, bytes);
        return PathOf(name);
    }

    ScratchFolder folder_;
};

TEST_F(VersionInfoFileTest, LoadsAFileAndKeepsTheDocumentWhenTheFileIsMissingOrEmpty) {
    VersionInfoDocument document;
    ASSERT_EQ(document.Load(Write("gvi.dat", kWorkedExample).c_str()), 1);
    EXPECT_EQ(document.SectionCount(), 4);

    // A missing file, a folder or an empty file makes Load return 0 but leaves the loaded document
    // as it was, sections and IsLoaded alike.
    EXPECT_EQ(document.Load(PathOf("missing.dat").c_str()), 0);
    EXPECT_EQ(document.Load(folder_.Path().string().c_str()), 0);
    EXPECT_EQ(document.Load(Write("empty.dat", "").c_str()), 0);
    EXPECT_EQ(document.IsLoaded(), 1);
    EXPECT_EQ(document.SectionCount(), 4);

    // A file that exists and has content but fails to parse replaces the document, which ends up
    // empty and unloaded.
    EXPECT_EQ(document.Load(Write("bad.dat", "[A]\nCOUNT=1\n").c_str()), 0);
    EXPECT_EQ(document.IsLoaded(), 0);
    EXPECT_EQ(document.SectionCount(), 0);
    EXPECT_EQ(document.FindSection("GAME_INFO"), nullptr);

    ASSERT_EQ(document.Load(PathOf("gvi.dat").c_str()), 1);
    EXPECT_STREQ(document.FindSection("GAME_VERSION")->GetValue("CURR"), "1052");
}

// The version check tells a game folder without a document (installed in full) from one whose
// document is there but cannot be read (an error for this run): a folder of that name is no
// document, and an empty file or one that does not parse is read but not a document.
TEST_F(VersionInfoFileTest, TellsAMissingDocumentFromOneThatIsNotADocument) {
    using Result = VersionInfoDocument::LoadResult;
    // Load returns 0 both for files that are absent and for files that cannot be read as a
    // document, and it keeps the old document for an empty file. LoadResult tells these apart, and
    // here an empty file counts as Invalid.
    const struct {
        const char* what;
        std::string path;
        Result result;
    } cases[] = {
        {"document", Write("gvi.dat", kWorkedExample), Result::Loaded},
        {"missing", PathOf("missing.dat"), Result::Missing},
        {"in a missing folder", PathOf("none/gvi.dat"), Result::Missing},
        {"a folder", folder_.Path().string(), Result::Missing},
        {"empty", Write("empty.dat", ""), Result::Invalid},
        {"not a document", Write("bad.dat", "[A]\nCOUNT=1\n"), Result::Invalid},
    };
    for (const auto& c : cases) {
        VersionInfoDocument document;
        // A fresh document is used for each case, so the result depends on the path alone.
        EXPECT_EQ(document.LoadFile(c.path.c_str()), c.result) << c.what;
    }
}

}  // namespace
