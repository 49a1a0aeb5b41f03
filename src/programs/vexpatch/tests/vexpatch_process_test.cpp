// vexpatch.exe as the player uses it: its dialog, its buttons and its message box.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/programs/vexpatch/tests/patch_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

using namespace patch_registry;
namespace fs = std::filesystem;

// Milliseconds to wait for each window and for the process to exit.
constexpr DWORD kPatience = 20000;
constexpr int kMessageBoxText = 0xFFFF;  // the static text control of a message box

class VexpatchProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        patcher_ = BuildPath("vexpatch.exe");
        ASSERT_FALSE(patcher_.empty());
        DeleteKey(kGameKey);
        // Every test starts from a valid install in the scratch folder and a seeded publisher
        // value, and narrows it from there.
        SetText(kGameKey, "DestDir", game_.Path().string());
        SetText(kGameKey, "RunFileName", "Vantorel.exe");
        SetText(kPublisherKey, "Executable", "earlier.exe");
    }
    void TearDown() override {
        DeleteKey(kGameKey);
        DeleteKey(kPublisherKey);
    }

    std::string patcher_;
    ScratchFolder game_;
};

TEST_F(VexpatchProcessTest, LeavingTheDialogWritesNothing) {
    struct Way {
        const char* name;
        UINT message;
        WPARAM wParam;
    } ways[] = {
        {"Cancel button", WM_COMMAND, 1001},
        {"Esc", WM_COMMAND, IDCANCEL},
        {"close box", WM_SYSCOMMAND, SC_CLOSE},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ChildProcess patcher(patcher_, "", game_.Path().string());
        const HWND dialog = patcher.WaitForWindow(kPatience);
        ASSERT_NE(dialog, nullptr);
        PostMessageA(dialog, way.message, way.wParam, 0);
        // WinMain returns 1 on every path out of the dialog, so 1 marks a normal exit.
        EXPECT_EQ(patcher.WaitForExit(kPatience), 1);
        EXPECT_TRUE(fs::is_empty(game_.Path()));
        EXPECT_EQ(ReadBytes(kPublisherKey, "Executable"), std::string("earlier.exe") + '\0');
    }
}

TEST_F(VexpatchProcessTest, PatchButtonInstallsTheCarriedLauncherAndReportsIt) {
    ChildProcess patcher(patcher_, "", game_.Path().string());
    const HWND dialog = patcher.WaitForWindow(kPatience);
    ASSERT_NE(dialog, nullptr);
    char caption[64] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "Vantorel");

    // Posted, not sent: the patch shows a modal message box, and a sent click would block the test
    // until someone closed it.
    PostMessageA(GetDlgItem(dialog, 1000), BM_CLICK, 0, 0);
    const HWND box = patcher.WaitForWindow(kPatience, dialog);
    ASSERT_NE(box, nullptr);
    char text[256] = {};
    GetDlgItemTextA(box, kMessageBoxText, text, sizeof text);
    EXPECT_STREQ(text, "Patch has been done perfectly.");
    // Dismissing the box lets the click handler end the dialog, and then the process exits.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(patcher.WaitForExit(kPatience), 1);

    // The installed launcher must match the one the build produced, byte for byte.
    EXPECT_EQ(ReadFileBytes(game_ / "vexlaunch.exe"),
              ReadFileBytes(BuildPath("vexlaunch.exe")));
    EXPECT_EQ(ReadBytes(kPublisherKey, "Executable"), std::string("Vantorel.exe") + '\0');
}

// The player sees the box for a game that is not installed when "DestDir" is empty or relative,
// and nothing lands in the patcher's current folder or the root of its drive.
TEST_F(VexpatchProcessTest, AGameFolderThatIsNoAbsolutePathIsReportedAsNotInstalled) {
    fs::create_directories(game_ / "game");
    // The child's current folder is the scratch folder, so these are the places an empty or
    // relative DestDir would resolve to.
    const fs::path driveRoot = game_.Path().root_path();
    ASSERT_FALSE(driveRoot.empty());
    // The in-process test covers the other relative forms; here the box the player sees is checked
    // for two of them.
    for (const char* destDir : {"", "game"}) {
        SCOPED_TRACE(std::string("DestDir \"") + destDir + '"');
        SetText(kGameKey, "DestDir", destDir);
        // Created for each value after DestDir is set and before the child starts.
        const StrayFiles stray({driveRoot, game_.Path(), game_ / "game"});
        ChildProcess patcher(patcher_, "", game_.Path().string());
        const HWND dialog = patcher.WaitForWindow(kPatience);
        ASSERT_NE(dialog, nullptr);

        PostMessageA(GetDlgItem(dialog, 1000), BM_CLICK, 0, 0);
        const HWND box = patcher.WaitForWindow(kPatience, dialog);
        ASSERT_NE(box, nullptr);
        char text[256] = {};
        GetDlgItemTextA(box, kMessageBoxText, text, sizeof text);
        EXPECT_STREQ(text,
                     "Do not have a Vantorel Client on you computer.\r\n\r\n"
                     "After install the Vantorel Client, please try again.");
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(patcher.WaitForExit(kPatience), 1);

        EXPECT_EQ(stray.Added(), std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(kPublisherKey, "Executable"), std::string("earlier.exe") + '\0');
    }
}

}  // namespace
