/*
 * Exercises the rez command runner end to end through RunRez. Each call passes option letters, an
 * archive path and an optional folder, then checks the returned result and the captured message
 * text. In the cases shown, the result is the number of resources handled, or negative when a run
 * cannot start. Each test gets its own ScratchFolder, and Archive, Source and Target name a.rez,
 * src and out inside it. A typical test writes a tree with WriteTree, packs it, then extracts,
 * freshens, sorts or inspects the archive and compares the result with ReadTree. The totals test
 * changes the shared CurrentRezRun state directly, so it resets that state at the end.
 */
#include "src/core/rez/rez_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "src/core/rez/rez_archive.h"
#include "src/core/rez/rez_command_run.h"
#include "src/core/rez/tests/rez_test_helpers.h"
#include "tests/support/scratch_folder.h"
#ifdef _WIN32
#include "tests/support/folder_links.h"
#endif

namespace {

namespace fs = std::filesystem;
using rez_test::ReadTree;
using rez_test::RunRez;
using rez_test::Tree;
using rez_test::WriteTree;
using ::testing::HasSubstr;

// Substring check, used where only part of the message stream is fixed, for example lines that
// embed the scratch path.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class RezCommandTest : public ::testing::Test {
protected:
    // The fixture never creates these paths, so RunsThatCannotStartAreErrors can expect Target and
    // Archive to stay absent.
    fs::path Archive() const { return folder_ / "a.rez"; }
    fs::path Source() const { return folder_ / "src"; }
    fs::path Target() const { return folder_ / "out"; }

    ScratchFolder folder_;
};

TEST_F(RezCommandTest, CreateThenExtractGivesTheTreeBackUnderResourceNames) {
    // Each name probes one packing rule: an all-digit name, an extension too long for a type, an
    // empty file, two dots, a body above 65536 bytes, and nested folders.
    WriteTree(Source(), {{"readme.txt", "hello"},
                         {"DATA.LongExt", "long"},
                         {"123.dtx", "numbers"},
                         {"empty.dat", ""},
                         {"a.b.txt", "two dots"},
                         {"UI/panel.tga", std::string(70000, 'p')},
                         {"UI/deep/er/x.z", "deep"}});
    const fs::path source = Source();
    const auto create = RunRez("CVZ", Archive(), &source);
    // Seven is one per resource. The "4 directories" expected below count the root plus UI,
    // UI/DEEP and UI/DEEP/ER.
    EXPECT_EQ(create.result, 7);
    // An all-digit name has its digits taken as the ID, here 123. Size 7 is the length of
    // "numbers".
    EXPECT_TRUE(Contains(create.messages, "Name = 123          Size = 7        ID = 123     \n"));
    EXPECT_TRUE(Contains(create.messages, "extension too long.  Extension will be contained in name.\n"));
    EXPECT_TRUE(Contains(create.messages, "WARNING! Zero length file "));
    EXPECT_TRUE(Contains(create.messages, "Finished creating 4 directories 7 resources\n"));
    EXPECT_TRUE(Contains(create.messages, "\n2 WARNINGS HAVE OCCURED!!!!!!!\n"));

    const fs::path target = Target();
    const auto extract = RunRez("x", Archive(), &target);
    EXPECT_EQ(extract.result, 7);
    EXPECT_TRUE(Contains(extract.messages, "Finished extracting 4 directories 7 resources\n"));
#ifdef _WIN32
    const std::string longName = "DATA.LONGEXT";  // Windows drops the trailing dot
#else
    // The long extension was folded into the name, leaving an empty type, so the extracted name is
    // DATA.LONGEXT, then ".", then nothing.
    const std::string longName = "DATA.LONGEXT.";
#endif
    // Extraction upper-cases both names and types. The 70000-byte PANEL.TGA checks that a large
    // body round-trips intact.
    const Tree expected = {{"README.TXT", "hello"},
                           {longName, "long"},
                           {"123.DTX", "numbers"},
                           {"EMPTY.DAT", ""},
                           {"A.B.TXT", "two dots"},
                           {"UI/PANEL.TGA", std::string(70000, 'p')},
                           {"UI/DEEP/ER/X.Z", "deep"}};
    EXPECT_EQ(ReadTree(Target()), expected);

    const auto info = RunRez("I", Archive(), nullptr);
    // An exact match, so info prints only the archive path and the sorted flag, and packing left
    // the archive sorted.
    EXPECT_EQ(info.messages, "\n Rez File = " + Archive().string() + "\nIs Sorted = TRUE\n\n");
}

TEST_F(RezCommandTest, KeepCaseKeepsNamesButTypesAreUpperCase) {
    WriteTree(Source(), {{"Mixed/Name.txt", "x"}});
    const fs::path source = Source();
    // L keeps the name's case on creation, but the type is still upper-cased, so Name.txt comes
    // back as Name.TXT.
    ASSERT_EQ(RunRez("CL", Archive(), &source).result, 1);
    const fs::path target = Target();
    ASSERT_EQ(RunRez("X", Archive(), &target).result, 1);
    EXPECT_EQ(ReadTree(Target()), (Tree{{"Mixed/Name.TXT", "x"}}));
}

// The update packs "...\game\UI\" and "...\game\UI" alike: below a top directory UI.
TEST_F(RezCommandTest, PackingUnderTheFolderNameTakesItsLastComponent) {
    WriteTree(folder_ / "game" / "UI", {{"a.txt", "a"}});
    // The form with a trailing backslash has an empty last component, which must not become the
    // top directory's name.
    const std::string paths[] = {(folder_ / "game" / "UI").string() + "\\",
                                 (folder_ / "game" / "UI").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const fs::path folder = path;
        ASSERT_EQ(RunRez("C", Archive(), &folder, 1, 1).result, 1);
        RezArchive archive;
        // The archive is opened directly so its tree can be inspected without extracting it.
        ASSERT_EQ(archive.Open(Archive().string().c_str(), 1, 0, 0), 1);
        RezDirectory* top = archive.GetRootDirectory()->FirstSubdirectory();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->Name(), "UI");
        // A null next sibling proves that UI is the only top directory.
        EXPECT_EQ(archive.GetRootDirectory()->NextSubdirectory(top), nullptr);
        // The resource is stored as the upper-case name A without its extension, and is looked up
        // together with the TXT type code.
        EXPECT_NE(top->FindResource("A", RezArchive::TypeCodeFromText("TXT")), nullptr);
    }
}

TEST_F(RezCommandTest, OptionLettersPickTheCommand) {
    WriteTree(Source(), {{"f.txt", "f"}});
    const fs::path source = Source();
    ASSERT_EQ(RunRez("C", Archive(), &source).result, 1);
    const fs::path target = Target();
    struct Case {
        const char* options;
        const fs::path& folder;
        const char* firstMessage;
        int result;
    };
    // Letter case does not matter; no letters or "i" means info, with result 0; V with X views
    // instead of extracting; in "XCf", f outranks X and C; in "fs", s outranks f. Freshen and sort
    // return 0 here because nothing changed.
    const Case cases[] = {
        {"x", target, "\nExtracting rez file ", 1},
        {"X", target, "\nExtracting rez file ", 1},
        {"XV", target, "\nView resource file ", 1},
        {"", target, "\n Rez File = ", 0},
        {"i", target, "\n Rez File = ", 0},
        {"CV", source, "\nCreating rez file ", 1},
        {"XCf", source, "\nFreshening rez file ", 0},
        {"fs", source, "\nSorting ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto run = RunRez(c.options, Archive(), &c.folder);
        // rfind with position 0 only matches at the start, so this checks that the messages begin
        // with the prefix.
        EXPECT_EQ(run.messages.rfind(c.firstMessage, 0), 0u) << run.messages;
        EXPECT_EQ(run.result, c.result);
    }
    // A name without digits gets a generated ID, shown here as 10000000.
    EXPECT_THAT(RunRez("CV", Archive(), &source).messages,
                HasSubstr("Adding: Type = TXT  Name = F            Size = 1        ID = 10000000\n"));
}

TEST_F(RezCommandTest, ToolCommandsOffLeavesFreshenSortAndInfoUndone) {
    const fs::path source = Source();
    for (const char* options : {"F", "S", "I"}) {
        const auto run = RunRez(options, Archive(), &source, 1);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.messages, "");
    }
}

TEST_F(RezCommandTest, FreshenStoresOnlyFilesWrittenSinceThePacking) {
    WriteTree(Source(), {{"a.txt", "a"}, {"Sub/b.txt", "b"}});
    const fs::path source = Source();
    ASSERT_EQ(RunRez("C", Archive(), &source).result, 2);
    // Two directories are the root and Sub. Nothing is newer than the packing, so the result is 0
    // resources.
    const auto unchanged = RunRez("F", Archive(), &source);
    EXPECT_EQ(unchanged.result, 0);
    EXPECT_TRUE(Contains(unchanged.messages, "Finished freshening 2 directories 0 resources\n"));

    WriteTree(Source(), {{"Sub/b.txt", "newer"}, {"Sub/c.txt", "added"}});
    // Moving b.txt's time an hour ahead makes it newer than the packing even where timestamp
    // granularity could make the two times equal. c.txt is new, so it is added regardless.
    fs::last_write_time(Source() / "Sub" / "b.txt",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    const auto changed = RunRez("FV", Archive(), &source);
    // Two is the update of B plus the addition of C. A.TXT is left as it was.
    EXPECT_EQ(changed.result, 2);
    EXPECT_TRUE(Contains(changed.messages, "Update: Type = TXT  Name = B "));
    EXPECT_TRUE(Contains(changed.messages, "Adding: Type = TXT  Name = C "));
    const fs::path target = Target();
    ASSERT_EQ(RunRez("X", Archive(), &target).result, 3);
    EXPECT_EQ(ReadTree(Target()),
              (Tree{{"A.TXT", "a"}, {"SUB/B.TXT", "newer"}, {"SUB/C.TXT", "added"}}));
}

TEST_F(RezCommandTest, ExtractingOverAFolderReplacesItsFilesAndLeavesOthers) {
    WriteTree(Source(), {{"a.txt", "new"}});
    const fs::path source = Source();
    ASSERT_EQ(RunRez("C", Archive(), &source).result, 1);
    // The old A.TXT is longer than the new body, so a result of exactly "new" shows the file is
    // replaced rather than overwritten in place. keep.me is not in the archive and must survive.
    WriteTree(Target(), {{"A.TXT", "old and longer"}, {"keep.me", "kept"}});
    const fs::path target = Target();
    ASSERT_EQ(RunRez("X", Archive(), &target).result, 1);
    EXPECT_EQ(ReadTree(Target()), (Tree{{"A.TXT", "new"}, {"keep.me", "kept"}}));
}

// A link in the folder to pack may lead to files that must not land in a readable archive: it is
// never followed, and the packing fails.
TEST_F(RezCommandTest, PackingRefusesALinkInTheFolder) {
    WriteTree(Source(), {{"readme.txt", "hello"}});
    WriteTree(folder_ / "canary", {{"secret.txt", "administrators only"}});
#ifdef _WIN32
    if (!MakeFolderLink((Source() / "linked").string(), (folder_ / "canary").string()))
        GTEST_SKIP() << "this system cannot make a folder link";
#else
    fs::create_directory_symlink(folder_ / "canary", Source() / "linked");
#endif
    const fs::path source = Source();
    const auto create = RunRez("C", Archive(), &source);
#ifdef _WIN32
    RemoveLink((Source() / "linked").string());
#endif
    // Any link makes the whole packing fail with a negative result, not just skip the linked
    // folder.
    EXPECT_LT(create.result, 0);
    EXPECT_THAT(create.messages, HasSubstr("ERROR! Link not followed: "));
    const fs::path target = Target();
    // The result is ignored. Whatever archive was left behind, extracting it must not bring out
    // anything under LINKED.
    RunRez("X", Archive(), &target);
    EXPECT_FALSE(fs::exists(Target() / "LINKED"));
}

TEST_F(RezCommandTest, RunsThatCannotStartAreErrors) {
    const fs::path target = Target();
    const std::string noFolder = "ERROR! Target directory missing.\n";
    // Opening a missing file is a failed disk operation, reported as such, then the command's
    // own line follows.
    const std::string noArchive = "ERROR! Disk error has occured (possibly drive is full).\n"
                                  "\nFailed to open file " + Archive().string() + "\n";
    struct Case {
        const char* options;
        const fs::path* folder;
        const std::string& messages;
        int result;
    };
    // X and C without a folder fail before the archive is touched. Every other case, including F
    // with a folder, fails when opening the missing archive.
    const Case cases[] = {
        {"X", nullptr, noFolder, -1},  {"C", nullptr, noFolder, -1},
        {"X", &target, noArchive, -1}, {"V", nullptr, noArchive, -1},
        {"S", nullptr, noArchive, -1}, {"F", &target, noArchive, -1},
        {"I", nullptr, noArchive, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto run = RunRez(c.options, Archive(), c.folder);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.messages, c.messages);
    }
    // No failed start may leave behind a target folder or an empty archive file.
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_FALSE(fs::exists(Archive()));
}

TEST(RezTotals, ErrorAndWarningLinesAreSingularForOne) {
    struct Case {
        int errors;
        int warnings;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 2, "\n1 ERROR HAS OCCURED!!!!!!!\n\n2 WARNINGS HAVE OCCURED!!!!!!!\n"},
        {3, 1, "\n3 ERRORS HAVE OCCURED!!!!!!!\n\n1 WARNING HAS OCCURED!!!!!!!\n"},
        {0, 5, "\n5 WARNINGS HAVE OCCURED!!!!!!!\n"},
    };
    for (const Case& c : cases) {
        std::string messages;
        // The sink points at a string local to this iteration, so it is removed before the check
        // below.
        SetRezMessageSink([](const char* text, void* to) { *static_cast<std::string*>(to) += text; },
                          &messages);
        CurrentRezRun().errorCount = c.errors;
        CurrentRezRun().warningCount = c.warnings;
        PrintRezTotals();
        SetRezMessageSink(nullptr, nullptr);
        EXPECT_EQ(messages, c.text);
    }
    // CurrentRezRun outlives this test, so its counters are reset to keep later runs from starting
    // with these errors and warnings.
    CurrentRezRun() = RezCommandRun{};
}

}  // namespace
