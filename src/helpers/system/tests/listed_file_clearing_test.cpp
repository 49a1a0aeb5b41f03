// Clearing a game folder of the game's files on the real file system: what goes, what stays,
// what the disk question may count as freed, and what the log is told.
#include "src/helpers/system/listed_file_clearing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/base/handles_win32.h"
#include "src/core/codes/launcher_notify.h"
#include "src/core/release/game_file_names.h"
#include "tests/support/folder_links.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

const char* const kLauncherFiles[] = {"vexlaunch.exe", "launcher.gli"};

struct File {
    const char* name;
    size_t size;
    bool stays;
};

// The game's files (listed), the launcher's and the player's (not listed, or kept).
const File kFolder[] = {
    {"Vantorel.exe", 5, false},
    {"Vantorel.exe.vexnew", 3, false},  // a cut replacement's side file
    {"bin\\engine.dll", 7, false},
    {"game\\Sound.rez", 11, false},
    {"Profiles\\Player.txt", 13, false},
    {"launcher.gli", 17, true},  // listed too, but the launcher's own
    {"vexlaunch.exe", 19, true},
    {"my_notes.txt", 1, true},
    {"Screenshots\\shot0001.bmp", 1, true},
    {"Replays\\Vantorel.exe", 1, true},  // named like a game file, in the player's folder
    {"bin\\my_mod.dll", 1, true},
    {"Profiles\\mine.txt", 1, true},
};

class ListedFileClearingTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const File& file : kFolder) {
            fs::create_directories((game_ / file.name).parent_path());
            WriteFileBytes(game_ / file.name, std::string(file.size, 'x'));
        }
        SetFileAttributesA(Path("bin\\engine.dll").c_str(), FILE_ATTRIBUTE_READONLY);
        for (const char* name : {"Vantorel.exe", "bin\\engine.dll", "game\\Sound.rez",
                                 "Profiles\\Player.txt", "launcher.gli", "gvi.dat"})
            listed_.Add(name);
        // A link where the game has an archive folder: what it points at is never the game's.
        fs::create_directories(outside_);
        WriteFileBytes(outside_ / "click.wav", "outside");
        listed_.Add("game\\Sound\\click.wav");
        linked_ = MakeFolderLink(Path("game\\Sound"), outside_.string());
    }
    void TearDown() override {
        if (linked_) RemoveLink(Path("game\\Sound"));
    }

    std::string Path(const char* name) const { return (game_ / name).string(); }
    ListedFileClearing Clearing() const {
        return ListedFileClearing(window_.Window(), folder_.c_str(), listed_, kLauncherFiles, 2);
    }

    ScratchFolder scratch_;
    fs::path game_ = scratch_ / "game folder";
    fs::path outside_ = scratch_ / "elsewhere";
    std::string folder_ = game_.string();
    GameFileNames listed_;
    NotificationRecorder window_;
    bool linked_ = false;
};

TEST_F(ListedFileClearingTest, DeletesOnlyTheListedFilesAndReportsWhatStays) {
    ASSERT_TRUE(linked_);
    const ListedFileClearing clearing = Clearing();
    EXPECT_EQ(clearing.CountBytes(), 5u + 3 + 7 + 11 + 13);
    EXPECT_TRUE(fs::exists(game_ / "Vantorel.exe")) << "counting deletes nothing";

    ClearingReport report;
    ASSERT_TRUE(clearing.Clear(&report));
    window_.Pump(50);
    for (const File& file : kFolder)
        EXPECT_EQ(fs::exists(game_ / file.name), file.stays) << file.name;
    EXPECT_EQ(ReadFileBytes(outside_ / "click.wav"), "outside");
    EXPECT_EQ(report.deleted, 5u);
    EXPECT_EQ(window_.Codes(), std::vector<uint32_t>(5, kNotifyProgressAdvance));
    EXPECT_TRUE(report.failed.empty());
    // A folder goes once the clearing leaves it empty, and only then.
    EXPECT_TRUE(fs::exists(game_ / "bin"));
    EXPECT_TRUE(fs::exists(game_ / "Profiles"));

    std::vector<std::string> kept = report.kept;
    std::sort(kept.begin(), kept.end());
    const std::vector<std::string> expected = {"Profiles\\mine.txt", "Replays\\", "Screenshots\\",
                                               "bin\\my_mod.dll", "game\\Sound\\",
                                               "my_notes.txt"};
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(clearing.CountBytes(), 0u) << "nothing listed is left to free";
}

// A game file held open without delete sharing stays, and the report names it with the error.
TEST_F(ListedFileClearingTest, AFileThatCannotBeDeletedIsReported) {
    const UniqueFile held(CreateFileA(Path("Vantorel.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    ClearingReport report;
    ASSERT_TRUE(Clearing().Clear(&report));
    EXPECT_TRUE(fs::exists(game_ / "Vantorel.exe"));
    EXPECT_EQ(report.failed, std::vector<std::string>{"Vantorel.exe (32)"});
    EXPECT_FALSE(fs::exists(game_ / "game\\Sound.rez"));
}

// A drive root or a one-letter folder is never cleared, however the names read.
TEST(ListedFileClearingRefusal, ShortFolderTextsAreNeverCleared) {
    GameFileNames listed;
    listed.Add("x.txt");
    for (const char* folder : {"C:\\a", "C:\\", "C:", ""}) {
        ListedFileClearing clearing(nullptr, folder, listed, nullptr, 0);
        ClearingReport report;
        EXPECT_FALSE(clearing.Clear(&report)) << folder;
        EXPECT_EQ(clearing.CountBytes(), 0u) << folder;
    }
}

}  // namespace
