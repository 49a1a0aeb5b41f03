// Deleting folder trees on the real file system, with the progress posts the window receives.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "src/core/codes/launcher_notify.h"
#include "src/helpers/system/folder_tree.h"
#include "tests/support/folder_links.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders first, so a file can be placed at any depth of a tree that
// does not exist yet.
void MakeFile(const fs::path& file, const std::string& content = "data") {
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, content);
}

// Each test gets its own scratch folder with a tree below it, and a recorder that stands in for
// the window the deletion posts its progress to.
class FolderTreeTest : public ::testing::Test {
protected:
    // root: a read-only file, a subfolder with two files.
    void SetUp() override {
        MakeFile(root_ / "readonly.txt");
        // The attribute is set only after the write, because a read-only file could not be
        // written; the deletion still has to remove it.
        SetFileAttributesA((root_ / "readonly.txt").string().c_str(), FILE_ATTRIBUTE_READONLY);
        MakeFile(root_ / "sub" / "one.bin");
        MakeFile(root_ / "sub" / "two.bin");
    }

    // Posts sent during the deletion only reach the recorder once its messages are pumped, so the
    // pump runs before any test reads Posts().
    int DeleteTree(const std::string& path) {
        FolderTree tree;
        tree.SetWindow(window_.Window());
        tree.SetPath(path.c_str());
        const int result = tree.DeleteTree();
        window_.Pump(50);
        return result;
    }

    std::vector<uint32_t> Posts() const { return window_.Codes(); }
    // Holds for an empty recording as well, so tests pair it with a count of posts.
    bool AllAdvancesAreOne() const {
        for (const auto& post : window_.Notifications())
            if (post.code != kNotifyProgressAdvance || post.value != 1) return false;
        return true;
    }

    ScratchFolder scratch_;
    fs::path root_ = scratch_ / "tree";
    NotificationRecorder window_;
};

TEST_F(FolderTreeTest, DeletesEverythingWithOnePostPerFile) {
    // The tree is rebuilt on each pass because the first pass deletes it, and the recorder is
    // cleared so that each pass counts only its own three posts, one per file.
    for (const std::string suffix : {"", "\\*.*"}) {
        SCOPED_TRACE("path suffix \"" + suffix + "\"");
        SetUp();
        window_.Clear();
        EXPECT_EQ(DeleteTree(root_.string() + suffix), 1);
        EXPECT_EQ(Posts(), (std::vector<uint32_t>{2, 2, 2}));
        EXPECT_TRUE(AllAdvancesAreOne());
        EXPECT_FALSE(fs::exists(root_));
        EXPECT_TRUE(fs::exists(scratch_.Path())) << "nothing above the tree goes";
    }
}

TEST_F(FolderTreeTest, AFileInUseStaysWithItsFolders) {
    const std::string held = (root_ / "sub" / "two.bin").string();
    // With no sharing the file cannot be deleted, yet DeleteTree still returns 1, and the held
    // file is posted like the other two.
    HANDLE open = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteTree(root_.string()), 1);
    CloseHandle(open);
    EXPECT_EQ(Posts().size(), 3u);
    EXPECT_TRUE(fs::exists(held));
    EXPECT_FALSE(fs::exists(root_ / "sub" / "one.bin"));
    EXPECT_FALSE(fs::exists(root_ / "readonly.txt"));
}

TEST_F(FolderTreeTest, FoldersWithALeadingDotStayWithTheirContent) {
    // The three posts come from the three files outside ".keep", which is not entered at all.
    MakeFile(root_ / ".keep" / "inside.txt");
    EXPECT_EQ(DeleteTree(root_.string()), 1);
    EXPECT_EQ(Posts().size(), 3u);
    EXPECT_TRUE(fs::exists(root_ / ".keep" / "inside.txt"));
    EXPECT_FALSE(fs::exists(root_ / "sub"));
}

TEST_F(FolderTreeTest, ALinkInsideIsRemovedWithoutTouchingWhatItPointsAt) {
    const fs::path outside = scratch_ / "elsewhere";
    MakeFile(outside / "precious.txt");
    MakeFile(outside / "deeper" / "also.txt");
    const std::string link = (root_ / "sub" / "link").string();
    if (!MakeFolderLink(link, outside.string())) GTEST_SKIP() << "this system cannot make a folder link";

    EXPECT_EQ(DeleteTree(root_.string()), 1);
    // Only "one.bin", "two.bin" and "readonly.txt" are posted: the walk does not go through the
    // link.
    EXPECT_EQ(Posts().size(), 3u) << "the files behind the link are not counted";
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    EXPECT_TRUE(fs::exists(outside / "deeper" / "also.txt"));
    if (!RunningUnderWine()) {
        // Wine cannot remove a host symbolic link from Windows code; Windows removes junctions.
        EXPECT_FALSE(IsLink(link));
        EXPECT_FALSE(fs::exists(root_));
    }
    RemoveLink(link);
}

TEST_F(FolderTreeTest, AFolderThatIsItselfALinkIsRefusedAndWhatItPointsAtStays) {
    const fs::path outside = scratch_ / "elsewhere";
    MakeFile(outside / "precious.txt");
    const std::string link = (scratch_ / "linked-tree").string();
    if (!MakeFolderLink(link, outside.string())) GTEST_SKIP() << "this system cannot make a folder link";

    // With either spelling, the result is 0, nothing is posted, and both the link and its target
    // stay.
    for (const std::string suffix : {"", "\\*.*"}) {
        SCOPED_TRACE("path suffix \"" + suffix + "\"");
        EXPECT_EQ(DeleteTree(link + suffix), 0);
        EXPECT_TRUE(Posts().empty());
        EXPECT_TRUE(IsLink(link));
        EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    }
    RemoveLink(link);
}

// Drive roots and one-letter folders are refused whatever the spelling; five characters are not.
TEST(FolderTreeRefusal, ShortFolderTextsDeleteNothing) {
    const char* kFolder = "C:\\a";
    // "C:\a" is removed at the end only when this test created it, so a folder that already
    // existed is left in place.
    const bool existed = fs::exists(kFolder);
    fs::create_directories(kFolder);
    MakeFile(fs::path(kFolder) / "vex-folder-tree-probe.txt");
    // Each of these spellings has four characters or fewer once a trailing "\*.*" is dropped, and
    // each returns 0 while the probe file stays.
    for (const char* path : {"C:\\a", "C:\\a\\*.*", "C:\\", "C:\\*.*", "C:", ""}) {
        FolderTree tree;
        tree.SetPath(path);
        EXPECT_EQ(tree.DeleteTree(), 0) << path;
    }
    EXPECT_TRUE(fs::exists(fs::path(kFolder) / "vex-folder-tree-probe.txt"));
    fs::remove(fs::path(kFolder) / "vex-folder-tree-probe.txt");
    if (!existed) fs::remove(kFolder);

    // "C:\vb" has five characters, so its whole tree is deleted and 1 is returned.
    MakeFile("C:\\vb\\deep\\f.txt");
    FolderTree tree;
    tree.SetPath("C:\\vb");
    EXPECT_EQ(tree.DeleteTree(), 1);
    EXPECT_FALSE(fs::exists("C:\\vb"));

    FolderTree missing;
    // A null path is refused by SetPath itself, and a folder that does not exist makes DeleteTree
    // return 0.
    EXPECT_EQ(missing.SetPath(nullptr), 0);
    missing.SetPath("C:\\no such folder here");
    EXPECT_EQ(missing.DeleteTree(), 0);
}

}  // namespace
