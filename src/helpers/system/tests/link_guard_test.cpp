// Paths below a folder guarded against links, on the real file system; links are made from the
// host side under Wine (which presents a host symbolic link to a folder as a reparse point).
#include "src/helpers/system/link_guard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "src/core/log/launcher_log.h"
#include "src/helpers/system/held_file.h"
#include "src/helpers/system/path_folders.h"
#include "tests/support/folder_links.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// A guarded folder with a subfolder, a canary beside it that no write or delete may reach, and
// the log in the scratch folder.
class LinkGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(guarded_ / "sub");
        fs::create_directories(canary_);
        WriteFileBytes(canary_ / "precious.txt", "canary");
        GuardLinksBelow(guarded_.string().c_str());
        OpenLauncherLog();
    }
    void TearDown() override {
        CloseLauncherLog();
        ForgetGuardedFolders();
        if (!link_.empty()) RemoveLink(link_.string());
    }

    bool LinkToCanary(const fs::path& link) {
        link_ = link;
        return MakeFolderLink(link.string(), canary_.string());
    }
    std::string Log() {
        CloseLauncherLog();
        return ReadFileBytes(scratch_ / "launcher.log");
    }
    static std::string S(const fs::path& path) { return path.string(); }

    ScratchFolder scratch_{ScratchFolder::Enter::Yes};
    fs::path guarded_ = scratch_ / "game";
    fs::path canary_ = scratch_ / "canary";
    fs::path link_;
};

TEST_F(LinkGuardTest, MissingFoldersAreMadeBelowAGuardedFolderAndElsewhere) {
    const struct {
        const char* what;
        fs::path file;
    } kCases[] = {
        {"below the guarded folder", guarded_ / "sub" / "new" / "deeper" / "x.dat"},
        {"named in another case", scratch_ / "GAME" / "Sub" / "other" / "y.dat"},
        {"outside every guarded folder", scratch_ / "elsewhere" / "z.dat"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreatePathFolders(S(c.file).c_str()), 1);
        EXPECT_TRUE(fs::is_directory(c.file.parent_path()));
        EXPECT_FALSE(fs::exists(c.file));
        EXPECT_EQ(PrepareFileTarget(S(c.file).c_str()), FolderWalk::kDone);
    }
    EXPECT_TRUE(IsGuardedPath(S(guarded_ / "a.txt").c_str()));
    EXPECT_TRUE(IsGuardedPath(S(guarded_).c_str()));
    EXPECT_FALSE(IsGuardedPath((S(guarded_) + "2\\a.txt").c_str())) << "a name that only begins alike";
    EXPECT_EQ(Log(), "");
}

// A link anywhere on the way refuses the path: nothing is made or written through it, and the
// refusal names the link.
TEST_F(LinkGuardTest, ALinkOnTheWayRefusesThePath) {
    const fs::path link = guarded_ / "sub" / "linked";
    if (!LinkToCanary(link)) GTEST_SKIP() << "this system cannot make a folder link";
    const fs::path file = link / "new" / "x.dat";

    EXPECT_EQ(PrepareFileTarget(S(file).c_str()), FolderWalk::kLink);
    EXPECT_EQ(CreatePathFolders(S(file).c_str()), 0);
    EXPECT_EQ(DeleteFileBelowGuard(S(link / "precious.txt").c_str()), FolderWalk::kLink);
    EXPECT_FALSE(fs::exists(canary_ / "new"));
    EXPECT_EQ(ReadFileBytes(canary_ / "precious.txt"), "canary");
    const std::string refusal = "\t[ERROR] Folders >> Link\r\n\t>> " + S(link) + "\r\n";
    EXPECT_EQ(Log(), refusal + refusal + refusal);
}

TEST_F(LinkGuardTest, AFileIsDeletedThroughTheFoldersAboveIt) {
    const fs::path file = guarded_ / "sub" / "old.dat";
    WriteFileBytes(file, "old");
    SetFileAttributesA(S(file).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(DeleteFileBelowGuard(S(file).c_str()), FolderWalk::kDone);
    EXPECT_FALSE(fs::exists(file));
    // Nothing there, and no folder there, is no failure: the file is gone as wanted.
    EXPECT_EQ(DeleteFileBelowGuard(S(file).c_str()), FolderWalk::kDone);
    EXPECT_EQ(DeleteFileBelowGuard(S(guarded_ / "none" / "x.dat").c_str()), FolderWalk::kDone);
    // A file in use elsewhere stays.
    WriteFileBytes(file, "in use");
    HANDLE open = CreateFileA(S(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteFileBelowGuard(S(file).c_str()), FolderWalk::kOpenFailed);
    CloseHandle(open);
    EXPECT_EQ(ReadFileBytes(file), "in use");
}

// A held file is what the launcher checked: nobody can write, replace, rename or delete it until
// the hold ends, while reading it goes on.
TEST_F(LinkGuardTest, AHeldFileCannotBeChangedUntilReleased) {
    const fs::path file = guarded_ / "full.cab";
    const fs::path other = guarded_ / "other.cab";
    WriteFileBytes(file, "checked");
    WriteFileBytes(other, "planted");
    HeldFile held;
    ASSERT_TRUE(held.Hold(S(file).c_str()));

    const HANDLE writer = CreateFileA(S(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ |
                                      FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileA(S(file).c_str()));
    EXPECT_FALSE(MoveFileA(S(file).c_str(), S(guarded_ / "moved.cab").c_str()));
    EXPECT_EQ(ReadFileBytes(file), "checked");

    held.Release();
    EXPECT_TRUE(MoveFileExA(S(other).c_str(), S(file).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFileBytes(file), "planted");
}

TEST_F(LinkGuardTest, NothingButAFileIsHeld) {
    HeldFile held;
    EXPECT_FALSE(held.Hold(S(guarded_ / "missing.cab").c_str()));
    EXPECT_FALSE(held.Hold(S(guarded_ / "sub").c_str()));
    if (LinkToCanary(guarded_ / "linked")) {
        EXPECT_FALSE(held.Hold(S(guarded_ / "linked").c_str()));
    }
    const fs::path file = guarded_ / "open.cab";
    WriteFileBytes(file, "being written");
    const HANDLE writer = CreateFileA(S(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ |
                                      FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(held.Hold(S(file).c_str())) << "another program still writes it";
    CloseHandle(writer);
    EXPECT_TRUE(held.Hold(S(file).c_str()));
    EXPECT_TRUE(held.IsHeld());
}

}  // namespace
