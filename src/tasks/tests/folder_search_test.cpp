// A folder search meets an entry whose name does not fit the ANSI record (ERROR_MORE_DATA): the
// search passes over that entry and goes on, and never hands out the record it left behind.
#include "src/core/base/handles_win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

int calls = 0;
int failingCall = 0;

// The system's answer for a name too long for the ANSI record: the search has moved past the
// entry, and the record holds a cut name, which is another file's.
BOOL WINAPI FindNextFailingOnce(HANDLE search, LPWIN32_FIND_DATAA entry) {
    if (++calls != failingCall) return FindNextFileA(search, entry);
    if (!FindNextFileA(search, entry)) return FALSE;
    std::strcpy(entry->cFileName, "cut");
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
}

class FolderSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Maps", "Sound", "Music", "Texture", "Script"})
            fs::create_directories(folder_ / "game" / name);
    }
    void TearDown() override { gFindNextFile = &FindNextFileA; }

    std::vector<std::string> List() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA entry;
        FolderSearch search(((folder_ / "game").string() + "\\*.*").c_str(), entry);
        if (!search.Found()) return names;
        do {
            names.emplace_back(entry.cFileName);
        } while (search.Next(entry));
        return names;
    }

    ScratchFolder folder_;
};

TEST_F(FolderSearchTest, PassesOverAnEntryThatDoesNotFitAndGoesOn) {
    const std::vector<std::string> whole = List();
    ASSERT_EQ(whole.size(), 7u);  // ".", ".." and the five folders
    // The first Next call is the second entry: every later entry in turn is the one too long.
    for (failingCall = 1; failingCall <= 6; ++failingCall) {
        SCOPED_TRACE(failingCall);
        calls = 0;
        gFindNextFile = &FindNextFailingOnce;
        std::vector<std::string> expected = whole;
        expected.erase(expected.begin() + failingCall);
        EXPECT_EQ(List(), expected);
    }
}

}  // namespace
