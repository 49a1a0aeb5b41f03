// Deleting trees through folder handles on the real file system, links made from the host side
// under Wine (which presents a host symbolic link to a folder as a reparse point).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/log/launcher_log.h"
#include "src/helpers/system/folder_handle.h"
#include "tests/support/folder_links.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

void MakeFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, "data");
}

void CountFile(void* context) {
    ++*static_cast<int*>(context);
}

// A tree of files and subfolders in a scratch folder that is also the current directory (the log
// goes there), and a canary folder beside the tree that no deletion may reach.
class FolderHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeFile(root_ / "top.txt");
        MakeFile(root_ / "sub" / "one.bin");
        MakeFile(root_ / "sub" / "deeper" / "two.bin");
        MakeFile(canary_ / "precious.txt");
        MakeFile(canary_ / "inner" / "also.txt");
        OpenLauncherLog();
    }
    void TearDown() override {
        CloseLauncherLog();
        for (const std::string& link : links_) RemoveLink(link);
    }

    bool Link(const fs::path& link, const fs::path& target) {
        links_.push_back(link.string());
        return MakeFolderLink(link.string(), target.string());
    }

    FolderWalk Delete(const fs::path& folder) {
        TreeDeletion how;
        how.onFile = &CountFile;
        how.context = &files_;
        return DeleteTreeThroughHandles(folder.string().c_str(), how);
    }

    bool CanaryWhole() const {
        return ReadFileBytes(canary_ / "precious.txt") == "data" &&
               ReadFileBytes(canary_ / "inner" / "also.txt") == "data";
    }

    std::string Log() {
        CloseLauncherLog();
        return ReadFileBytes(scratch_ / "launcher.log");
    }

    ScratchFolder scratch_{ScratchFolder::Enter::Yes};
    fs::path root_ = scratch_ / "tree";
    fs::path canary_ = scratch_ / "canary";
    std::vector<std::string> links_;
    int files_ = 0;
};

TEST_F(FolderHandleTest, ATreeOfFilesAndFoldersGoesWhole) {
    // Read-only entries, a file and a folder, go too.
    SetFileAttributesA((root_ / "top.txt").string().c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((root_ / "sub" / "deeper").string().c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Delete(root_), FolderWalk::kDone);
    EXPECT_EQ(files_, 3);
    EXPECT_FALSE(fs::exists(root_));
    EXPECT_TRUE(CanaryWhole());
    EXPECT_EQ(Log(), "");
}

TEST_F(FolderHandleTest, ALinkInsideGoesAsALinkAndWhatItPointsAtStays) {
    const fs::path link = root_ / "sub" / "link";
    if (!Link(link, canary_)) GTEST_SKIP() << "this system cannot make a folder link";

    const FolderWalk outcome = Delete(root_);
    EXPECT_EQ(files_, 3) << "the files behind the link are not counted";
    EXPECT_TRUE(CanaryWhole());
    EXPECT_TRUE(fs::exists(canary_)) << "the folder the link points at is not removed";
    if (RunningUnderWine()) {
        // Wine opens only what a host symbolic link points at: the link and its folders stay.
        EXPECT_EQ(outcome, FolderWalk::kPartlyDeleted);
        EXPECT_TRUE(IsLink(link.string()));
        EXPECT_FALSE(fs::exists(root_ / "sub" / "one.bin"));
        EXPECT_EQ(Log(), "\t[ERROR] Delete Tree >> Link\r\n\t>> " + link.string() + "\r\n");
    } else {
        EXPECT_EQ(outcome, FolderWalk::kDone);
        EXPECT_FALSE(IsLink(link.string()));
        EXPECT_FALSE(fs::exists(root_));
    }
}

TEST_F(FolderHandleTest, ATreeWhoseTopIsALinkIsRefusedAndLeftAsItIs) {
    const fs::path link = scratch_ / "top-link";
    if (!Link(link, canary_)) GTEST_SKIP() << "this system cannot make a folder link";

    EXPECT_EQ(Delete(link), FolderWalk::kLink);
    EXPECT_EQ(files_, 0);
    EXPECT_TRUE(IsLink(link.string()));
    EXPECT_TRUE(CanaryWhole());
    EXPECT_EQ(Log(), "\t[ERROR] Delete Tree >> Link\r\n\t>> " + link.string() + "\r\n");
}

TEST_F(FolderHandleTest, AFileInUseStaysWithTheFoldersAboveIt) {
    const fs::path held = root_ / "sub" / "deeper" / "two.bin";
    HANDLE open = CreateFileA(held.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    const FolderWalk outcome = Delete(root_);
    CloseHandle(open);

    EXPECT_EQ(outcome, FolderWalk::kPartlyDeleted);
    EXPECT_EQ(files_, 3);
    EXPECT_TRUE(fs::exists(held));
    EXPECT_FALSE(fs::exists(root_ / "top.txt"));
    EXPECT_FALSE(fs::exists(root_ / "sub" / "one.bin"));
}

TEST_F(FolderHandleTest, RefusalsAtTheTopDeleteNothing) {
    const struct {
        const char* what;
        fs::path folder;
        FolderWalk outcome;
    } kCases[] = {
        {"a missing folder", scratch_ / "nothing here", FolderWalk::kMissing},
        {"a file", root_ / "top.txt", FolderWalk::kNotAFolder},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Delete(c.folder), c.outcome);
    }
    EXPECT_TRUE(fs::exists(root_ / "top.txt"));
    EXPECT_EQ(files_, 0);
}

// A child is opened relative to its folder's handle: names that would reach elsewhere are refused
// before the system sees them, and the listing holds only the folder's own entries.
TEST_F(FolderHandleTest, ChildrenAreListedAndOpenedOnlyInsideTheirFolder) {
    FolderHandle folder;
    ASSERT_EQ(FolderHandle::OpenPath(root_.string().c_str(), FILE_LIST_DIRECTORY, folder),
              FolderWalk::kDone);
    std::vector<FolderChild> children;
    ASSERT_EQ(folder.List(children), FolderWalk::kDone);
    std::vector<std::wstring> names;
    for (const FolderChild& child : children) names.push_back(child.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"sub", L"top.txt"}));

    for (const wchar_t* name : {L"", L".", L"..", L"..\\canary", L"sub\\one.bin", L"sub/one.bin"}) {
        FolderHandle child;
        EXPECT_EQ(folder.OpenChild(name, FILE_READ_ATTRIBUTES, child), FolderWalk::kOpenFailed);
    }
    FolderHandle sub;
    ASSERT_EQ(folder.OpenChild(L"SUB", FILE_LIST_DIRECTORY, sub), FolderWalk::kDone);
    EXPECT_TRUE(sub.IsFolder());
    FolderHandle missing;
    EXPECT_EQ(folder.OpenChild(L"absent", FILE_READ_ATTRIBUTES, missing), FolderWalk::kMissing);
}

}  // namespace
