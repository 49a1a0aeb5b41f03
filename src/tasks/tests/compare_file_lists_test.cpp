// Planning an update: which files are fetched, kept and removed.
#include "src/tasks/compare_file_lists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "src/core/release/shared_version_info.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test loads the installed and the latest document, marks every file with MarkAll, runs
// Compare on one section, then reads back the state each file was left with.
class CompareFileListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record starts empty so that only the game folder set below reaches CompareFileLists.
        record_ = {};
        std::snprintf(record_.gameFolder, sizeof record_.gameFolder, "%s",
                      game_.Path().string().c_str());
        // Archives are looked for under game and plain files under data, so both folders must
        // exist before files are written into them.
        fs::create_directories(game_ / "game");
        fs::create_directories(game_ / "data");
    }
    void TearDown() override {
        // Both documents are shared, so clearing them keeps one test's lists out of the next.
        InstalledVersionInfo().Clear();
        LatestVersionInfo().Clear();
    }

    static void Load(VersionInfoDocument& document, const std::string& text) {
        // An ASSERT in a helper only leaves the helper, so a failed load reports the text but the
        // test goes on.
        ASSERT_EQ(document.LoadBytes(text.data(), text.size()), 1) << text;
    }
    // Installed files start at 1 (remove) and latest ones at 2 (fetch); the comparison must lower
    // to 0 every mark it keeps.
    static void MarkAll() {
        for (VersionInfoDocument* document : {&InstalledVersionInfo(), &LatestVersionInfo()}) {
            const uint32_t mark = document == &InstalledVersionInfo() ? 1 : 2;
            for (int i = 0; i < document->SectionCount(); ++i)
                document->SectionAt(i)->SetAllFileStates(mark);
        }
    }
    static uint32_t StateOf(VersionInfoDocument& document, const char* section, const char* name) {
        const FileListEntry* file = document.FindSection(section)->FindFile(name);
        // 99 marks a file the section does not list; the section itself must exist.
        return file != nullptr ? file->state : 99;
    }
    // The same section name is looked up in both documents, so a section either lacks comes in as
    // null.
    int Compare(const char* section) {
        return CompareFileLists(InstalledVersionInfo(), InstalledVersionInfo().FindSection(section),
                                LatestVersionInfo().FindSection(section), record_);
    }

    ScratchFolder game_;
    WorkerParams record_{};
};

TEST_F(CompareFileListsTest, MarksPlainFilesByStampPresenceAndListing) {
    Load(InstalledVersionInfo(),
         "[FILES]\nCOUNT=4\nf=.\\data\\same.txt.cab|10\nf=.\\data\\changed.txt.cab|10\n"
         "f=.\\data\\gone.txt.cab|10\nf=.\\data\\deleted.txt.cab|10\n");
    Load(LatestVersionInfo(),
         "[FILES]\nCOUNT=4\nf=.\\DATA\\SAME.TXT.cab|10\nf=.\\data\\changed.txt.cab|11\n"
         "f=.\\data\\new.txt.cab|1\nf=.\\data\\deleted.txt.cab|10\n");
    WriteFileBytes(game_ / "data" / "same.txt", "x");
    WriteFileBytes(game_ / "data" / "changed.txt", "x");
    // deleted.txt was removed from the game folder by hand: fetched again although unchanged.
    MarkAll();

    EXPECT_EQ(Compare("FILES"), 1);

    struct Expected {
        const char* name;
        uint32_t latest;     // 2 fetch, 0 keep, 99 not listed
        uint32_t installed;  // 1 remove, 0 keep, 99 not listed
    } expected[] = {
        {".\\data\\same.txt.cab", 0, 0},     // names match without regard to case
        {".\\data\\changed.txt.cab", 2, 0},
        {".\\data\\new.txt.cab", 2, 99},
        {".\\data\\gone.txt.cab", 99, 1},
        {".\\data\\deleted.txt.cab", 2, 0},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(StateOf(LatestVersionInfo(), "FILES", e.name), e.latest);
        EXPECT_EQ(StateOf(InstalledVersionInfo(), "FILES", e.name), e.installed);
    }
}

TEST_F(CompareFileListsTest, AnArchiveFileIsNotCheckedForPresence) {
    const std::string rez = "[REZ_Maps]\nCOUNT=2\nfirst=free\nf=.\\Maps\\town.dat.cab|5\n";
    Load(InstalledVersionInfo(), rez);
    Load(LatestVersionInfo(), rez);
    // Maps.rez is present, so its member counts as installed although town.dat never exists on
    // disk.
    WriteFileBytes(game_ / "game" / "Maps.rez", "archive");
    MarkAll();

    EXPECT_EQ(Compare("REZ_Maps"), 1);

    EXPECT_EQ(StateOf(LatestVersionInfo(), "REZ_Maps", ".\\Maps\\town.dat.cab"), 0u);
    EXPECT_EQ(StateOf(InstalledVersionInfo(), "REZ_Maps", ".\\Maps\\town.dat.cab"), 0u);
    // 0 here means the section asks for nothing to be fetched.
    EXPECT_EQ(LatestVersionInfo().FindSection("REZ_Maps")->HasMarkedFiles(), 0);
}

TEST_F(CompareFileListsTest, AMissingArchiveIsRebuiltFromDownloadsAlone) {
    const std::string rez = "[REZ_Maps]\nCOUNT=3\nfirst=free\nf=.\\Maps\\a.dat.cab|5\n"
                            "f=.\\Maps\\b.dat.cab|5\n";
    Load(InstalledVersionInfo(), rez);
    Load(LatestVersionInfo(), rez);
    // No Maps.rez is written, so the installed section is dropped and both members are fetched.
    MarkAll();

    EXPECT_EQ(Compare("REZ_Maps"), 1);

    EXPECT_EQ(InstalledVersionInfo().FindSection("REZ_Maps"), nullptr);
    EXPECT_EQ(StateOf(LatestVersionInfo(), "REZ_Maps", ".\\Maps\\a.dat.cab"), 2u);
    EXPECT_EQ(StateOf(LatestVersionInfo(), "REZ_Maps", ".\\Maps\\b.dat.cab"), 2u);
}

TEST_F(CompareFileListsTest, MarksNothingWhenASectionIsMissing) {
    Load(InstalledVersionInfo(), "[FILES]\nCOUNT=1\nf=.\\data\\a.txt.cab|1\n");
    // The latest document has no FILES section, so the comparison gives 0 and leaves a.txt at the
    // 1 MarkAll set.
    Load(LatestVersionInfo(), "[GAME_VERSION]\nCOUNT=1\nCURR=2\n");
    MarkAll();
    EXPECT_EQ(Compare("FILES"), 0);
    EXPECT_EQ(StateOf(InstalledVersionInfo(), "FILES", ".\\data\\a.txt.cab"), 1u);
}

}  // namespace
