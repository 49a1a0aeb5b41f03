// The patch run in-process: this test program carries the same resources as vexpatch.exe.
#include "src/programs/vexpatch/patch_steps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "src/programs/vexpatch/patcher_dialog.h"
#include "src/programs/vexpatch/tests/patch_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

using namespace patch_registry;
namespace fs = std::filesystem;

// One notice as RecordNotice captured it. The list keeps them in order, and the fixture clears it
// before each test, so its size counts only that test's notices.
struct Notice {
    std::string text;
    UINT icon;
};
std::vector<Notice> notices;

void RecordNotice(HWND, const char* text, UINT icon) { notices.push_back({text, icon}); }

// What the patch must write: the files the build carried, read from where the build took them.
std::string CarriedBytes(const char* name) {
    const std::string launcher = "vexlaunch.exe";
    // Only the launcher is a build product; the other carried files are compared with their copies
    // under the launcher's source folder.
    return ReadFileBytes(name == launcher ? BuildPath(name) : SourcePath(std::string("src/programs/vexlaunch/") + name));
}

class PatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset so that a game folder or dialog left by an earlier test cannot leak into this one.
        // The module handle is this test program, which carries the patch resources.
        gPatcher = {};
        gPatcher.instance = GetModuleHandleA(nullptr);
        notices.clear();
        SetPatchNotice(RecordNotice);
        // The game key starts absent and the publisher value starts as earlier.exe, so a test can
        // see whether the patch rewrote it.
        DeleteKey(kGameKey);
        SetText(kPublisherKey, "Executable", "earlier.exe");
    }
    void TearDown() override {
        // Null restores the real message box for code run after this test.
        SetPatchNotice(nullptr);
        DeleteKey(kGameKey);
        DeleteKey(kPublisherKey);
    }

    void InstallGame(const char* runFileName = "Vantorel.exe") {
        SetText(kGameKey, "DestDir", game_.Path().string());
        // A null name leaves RunFileName unset, as the missing run-file case needs.
        if (runFileName != nullptr) SetText(kGameKey, "RunFileName", runFileName);
    }

    std::string Installed(const char* name) { return ReadFileBytes(game_ / name); }
    bool Exists(const char* name) { return fs::exists(game_ / name); }

    PatchOutcome Patch() {
        // Runs the same sequence as the dialog's patch button, with no owner window.
        const PatchOutcome outcome = RunPatch();
        ReportPatchOutcome(nullptr, outcome);
        return outcome;
    }

    ScratchFolder game_;
};

TEST_F(PatchTest, WithoutAnInstalledGameWritesNothingAndSaysSo) {
    EXPECT_EQ(Patch(), PatchOutcome::NotInstalled);

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text,
              "Do not have a Vantorel Client on you computer.\r\n\r\n"
              "After install the Vantorel Client, please try again.");
    EXPECT_EQ(notices[0].icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(fs::is_empty(game_.Path()));
    EXPECT_TRUE(KeyExists(kGameKey));  // the read creates the key, empty
    // Registry strings come back with their terminator, hence the appended zero byte.
    EXPECT_EQ(ReadBytes(kPublisherKey, "Executable"), std::string("earlier.exe") + '\0');
}

TEST_F(PatchTest, ReplacesTheThreeFilesAndRecordsTheRunFileName) {
    InstallGame("Vantorel.exe");
    // Older, longer files are truncated, not overlaid.
    WriteFileBytes(game_ / "launcher.gli", std::string(100000, 'o'));
    // Had the file not been truncated, any bytes past the carried length would remain, and the
    // equality checks below would fail.
    WriteFileBytes(game_ / "vexlaunch.exe", std::string(2000000, 'o'));

    EXPECT_EQ(Patch(), PatchOutcome::Done);

    EXPECT_EQ(Installed("vexlaunch.exe"), CarriedBytes("vexlaunch.exe"));
    EXPECT_EQ(Installed("launcher.gli"), CarriedBytes("launcher.gli"));
    EXPECT_EQ(Installed("lcmsg.gli"), CarriedBytes("lcmsg.gli"));
    // Without this check, two empty reads would compare equal and pass.
    EXPECT_FALSE(Installed("vexlaunch.exe").empty());
    EXPECT_EQ(ReadBytes(kPublisherKey, "Executable"), std::string("Vantorel.exe") + '\0');
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Patch has been done perfectly.");
    EXPECT_EQ(notices[0].icon, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(PatchTest, AFailedStepStopsThePatchAndKeepsWhatWasWritten) {
    // A 251-character name needs 252 bytes with its terminator, two more than the 250 that fit.
    const std::string longName(251, 'r');
    const std::string maxName(249, 'r');  // 249 characters and the terminator fit in 250 bytes
    // Together the cases show the step order: the launcher first, then the two .gli files, then
    // the run-file name in the publisher key. A failing step keeps what the earlier steps wrote.
    struct Case {
        const char* name;
        const char* runFileName;  // nullptr: the value is missing
        bool lockLauncher;
        bool filesWritten;
        PatchOutcome outcome;
    } cases[] = {
        {"run-file name missing", nullptr, false, true, PatchOutcome::Failed},
        {"run-file name too long", longName.c_str(), false, true, PatchOutcome::Failed},
        {"longest run-file name", maxName.c_str(), false, true, PatchOutcome::Done},
        {"launcher held by a running launcher", "Vantorel.exe", true, false, PatchOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty game folder and fresh keys, so nothing from the previous
        // case shows.
        for (const char* name : {"vexlaunch.exe", "launcher.gli", "lcmsg.gli"}) fs::remove(game_ / name);
        notices.clear();
        SetText(kPublisherKey, "Executable", "earlier.exe");
        DeleteKey(kGameKey);
        InstallGame(c.runFileName);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.lockLauncher) {
            // Share mode 0 makes every other open of the file fail until the handle is closed, so
            // the patch cannot replace the launcher.
            held = CreateFileA((game_ / "vexlaunch.exe").string().c_str(), GENERIC_READ, 0,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }

        EXPECT_EQ(Patch(), c.outcome);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

        EXPECT_EQ(Exists("launcher.gli"), c.filesWritten);
        EXPECT_EQ(Exists("lcmsg.gli"), c.filesWritten);
        // The publisher value changes only when the patch completes; a failure leaves the seeded
        // earlier.exe.
        const std::string expectedExecutable =
            (c.outcome == PatchOutcome::Done ? std::string(c.runFileName) : "earlier.exe") + '\0';
        EXPECT_EQ(ReadBytes(kPublisherKey, "Executable"), expectedExecutable);
        ASSERT_EQ(notices.size(), 1u);
        // The Done case still has its single notice counted above.
        if (c.outcome == PatchOutcome::Failed) {
            EXPECT_EQ(notices[0].text,
                      "During the patch, an error occurs. \r\n\r\nProgram has been closed.");
            EXPECT_EQ(notices[0].icon, static_cast<UINT>(MB_ICONERROR));
        }
    }
}

// A patch cut while it writes the launcher (a full disk, a kill): the launcher in place is the
// old one, whole, and still starts; no side file is left, and the steps after it did not run.
TEST_F(PatchTest, APatchCutWhileItWritesLeavesTheOldLauncherWholeAndStarting) {
    InstallGame();
    // The old launcher is a runnable program, so starting it below proves that it is whole.
    const std::string oldLauncher = ReadFileBytes(BuildPath("stub_game.exe"));
    WriteFileBytes(game_ / "vexlaunch.exe", oldLauncher);
    // The fault fails a launcher write only once some bytes are out (writtenSoFar above 0), so the
    // cut lands mid-file rather than before the first write.
    SetCarriedWriteFault([](const char* target, DWORD writtenSoFar) {
        return writtenSoFar > 0 && std::string(target).ends_with("vexlaunch.exe");
    });

    EXPECT_EQ(Patch(), PatchOutcome::Failed);
    // Cleared at once so that the fault cannot reach other tests.
    SetCarriedWriteFault(nullptr);

    EXPECT_EQ(Installed("vexlaunch.exe"), oldLauncher);
    EXPECT_FALSE(Exists("vexlaunch.exe.vexnew"));
    EXPECT_FALSE(Exists("launcher.gli"));
    ChildProcess started((game_ / "vexlaunch.exe").string(), "", game_.Path().string());
    ASSERT_TRUE(started.Started());
    // An exit code of 0 within 30000 ms shows that the old launcher ran to its end.
    EXPECT_EQ(started.WaitForExit(30000), 0);
}

// The installer records an absolute folder. An empty or relative "DestDir" would put the files
// in the root of the current drive or below the current folder, and report success there.
TEST_F(PatchTest, AGameFolderThatIsNoAbsolutePathCountsAsNotInstalled) {
    // The scratch folder becomes the current folder, so relative values resolve inside it and any
    // stray file lands where StrayFiles watches.
    ScratchFolder current(ScratchFolder::Enter::Yes);
    // The relative folders exist, so that a patch taking them as the game folder would succeed.
    fs::create_directories(current / "game");
    fs::create_directories(current.Path() / "relative" / "path");
    const fs::path driveRoot = fs::current_path().root_path();
    ASSERT_FALSE(driveRoot.empty());
    struct Case {
        const char* name;
        const char* destDir;
    } cases[] = {
        {"empty: the root of the current drive", ""},
        {"a name: below the current folder", "game"},
        {"a relative path", "relative\\path"},
        {"the current folder", "."},
        {"a drive without its root: the drive's current folder", "C:game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        SetText(kPublisherKey, "Executable", "earlier.exe");
        DeleteKey(kGameKey);
        SetText(kGameKey, "DestDir", c.destDir);
        SetText(kGameKey, "RunFileName", "Vantorel.exe");
        // Built after the keys are set. It notes which patched file names are absent from the
        // drive root and from each folder a relative value could name.
        const StrayFiles stray({driveRoot, current.Path(), current / "game",
                                current.Path() / "relative" / "path"});

        EXPECT_EQ(Patch(), PatchOutcome::NotInstalled);

        EXPECT_EQ(stray.Added(), std::vector<std::string>{});
        // A rejected value is not kept as the game folder.
        EXPECT_STREQ(gPatcher.gameFolder, "");
        EXPECT_EQ(ReadBytes(kPublisherKey, "Executable"), std::string("earlier.exe") + '\0');
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text,
                  "Do not have a Vantorel Client on you computer.\r\n\r\n"
                  "After install the Vantorel Client, please try again.");
        EXPECT_EQ(notices[0].icon, static_cast<UINT>(MB_ICONERROR));
    }
}

TEST(GameFolderRule, OnlyAFolderWithADriveAndRootOrAShareIsAGameFolder) {
    struct Case {
        const char* folder;
        bool absolute;
    } cases[] = {
        {"C:\\Program Files (x86)\\Ostrelle\\Vantorel", true},
        {"d:\\Vantorel", true},
        {"C:/Games/Vantorel", true},
        {"D:", true},  // a drive's root as the installer records it, without the backslash
        {"E:\\", true},
        {"\\\\server\\share\\Vantorel", true},
        {"\\\\server\\share", true},
        {"", false},
        {"Vantorel", false},
        {"Games\\Vantorel", false},
        {".", false},
        {"..\\Vantorel", false},
        {"\\Games\\Vantorel", false},  // the root of whichever drive is current
        {"C:Vantorel", false},         // below the current folder of drive C
        {"1:\\Vantorel", false},
        {"\\\\server", false},
        {"\\\\server\\", false},
        {"\\\\\\share", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAbsoluteFolder(c.folder), c.absolute) << '"' << c.folder << '"';
    }
}

// The folder is 253 characters long. Adding the 14 characters of \vexlaunch.exe and the
// terminator, the target needs 268 bytes, over the 260 allowed.
TEST_F(PatchTest, AGameFolderTooLongForTheTargetPathFailsTheStep) {
    // "<folder>\vexlaunch.exe" must fit in 260 bytes with its terminator.
    const std::string folder = "C:\\" + std::string(250, 'g');
    SetText(kGameKey, "DestDir", folder);
    SetText(kGameKey, "RunFileName", "Vantorel.exe");

    EXPECT_EQ(Patch(), PatchOutcome::Failed);
    // The failure comes before the publisher step, so the seeded value stays.
    EXPECT_EQ(ReadBytes(kPublisherKey, "Executable"), std::string("earlier.exe") + '\0');
}

}  // namespace
