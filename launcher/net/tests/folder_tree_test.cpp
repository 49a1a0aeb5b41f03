// Deleting folder trees on the real file system, with the progress posts the window receives.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>

#include "launcher/net/folder_tree.h"
#include "launcher/shell/launcher_notify.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

bool RunningUnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

bool IsLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction made the way Windows makes them: a mount-point reparse point on an empty folder.
bool MakeJunction(const std::string& link, const std::string& target) {
    if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
    HANDLE folder = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    struct {
        DWORD tag;
        WORD dataLength, reserved;
        WORD substituteOffset, substituteLength, printOffset, printLength;
        WCHAR names[2 * MAX_PATH + 16];
    } buffer{};
    const std::wstring substitute = L"\\??\\" + fs::path(target).wstring();
    const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    std::memcpy(buffer.names, substitute.c_str(), substituteBytes);
    buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substituteLength = substituteBytes;
    buffer.printOffset = static_cast<WORD>(substituteBytes + sizeof(WCHAR));  // empty print name
    buffer.dataLength = static_cast<WORD>(8 + substituteBytes + 2 * sizeof(WCHAR));
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &buffer,
                                      8 + buffer.dataLength, nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    if (!made) RemoveDirectoryA(link.c_str());
    return made != FALSE;
}

// Under Wine: the host's name of a Windows path, empty when there is none.
std::string HostNameOf(const std::string& path) {
    using UnixName = char*(CDECL*)(const WCHAR*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return {};
    char* name = unixName(fs::path(path).wstring().c_str());
    if (name == nullptr) return {};
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Under Wine: runs a program of the host (Wine starts them like Windows programs).
void RunOnHost(const char* program, std::string commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return;
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Wine cannot make a junction from Windows code, but it presents a host symbolic link to a
// folder as a directory reparse point, which is what the launcher meets. The host's ln makes it.
bool MakeHostSymbolicLink(const std::string& link, const std::string& target) {
    const std::string hostTarget = HostNameOf(target);
    const std::string hostParent = HostNameOf(fs::path(link).parent_path().string());
    if (hostTarget.empty() || hostParent.empty()) return false;
    RunOnHost("Z:\\bin\\ln", "ln -s \"" + hostTarget + "\" \"" + hostParent + "/" +
                                   fs::path(link).filename().string() + "\"");
    // The handle of a host program may signal before the program has done its work.
    for (int i = 0; i < 100 && !IsLink(link); ++i) Sleep(20);
    return IsLink(link);
}

// Wine cannot remove a host symbolic link from Windows code either; the host's rm can.
void RemoveLink(const std::string& link) {
    if (RemoveDirectoryA(link.c_str()) || !IsLink(link)) return;
    const std::string hostLink = HostNameOf(link);
    if (!hostLink.empty()) RunOnHost("Z:\\bin\\rm", "rm \"" + hostLink + "\"");
    for (int i = 0; i < 100 && IsLink(link); ++i) Sleep(20);
}

void MakeFile(const fs::path& file, const std::string& content = "data") {
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, content);
}

class FolderTreeTest : public ::testing::Test {
protected:
    // root: a read-only file, a subfolder with two files.
    void SetUp() override {
        MakeFile(root_ / "readonly.txt");
        SetFileAttributesA((root_ / "readonly.txt").string().c_str(), FILE_ATTRIBUTE_READONLY);
        MakeFile(root_ / "sub" / "one.bin");
        MakeFile(root_ / "sub" / "two.bin");
    }

    int DeleteTree(const std::string& path) {
        FolderTree tree;
        tree.SetWindow(window_.Window());
        tree.SetPath(path.c_str());
        const int result = tree.DeleteTree();
        window_.Pump(50);
        return result;
    }

    std::vector<uint32_t> Posts() const { return window_.Codes(); }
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
    const bool made = MakeJunction(link, outside.string()) ||
                      MakeHostSymbolicLink(link, outside.string());
    if (!made || !IsLink(link)) GTEST_SKIP() << "this system cannot make a folder link";

    EXPECT_EQ(DeleteTree(root_.string()), 1);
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

// Drive roots and one-letter folders are refused whatever the spelling; five characters are not.
TEST(FolderTreeRefusal, ShortFolderTextsDeleteNothing) {
    const char* kFolder = "C:\\a";
    const bool existed = fs::exists(kFolder);
    fs::create_directories(kFolder);
    MakeFile(fs::path(kFolder) / "vex-folder-tree-probe.txt");
    for (const char* path : {"C:\\a", "C:\\a\\*.*", "C:\\", "C:\\*.*", "C:", ""}) {
        FolderTree tree;
        tree.SetPath(path);
        EXPECT_EQ(tree.DeleteTree(), 0) << path;
    }
    EXPECT_TRUE(fs::exists(fs::path(kFolder) / "vex-folder-tree-probe.txt"));
    fs::remove(fs::path(kFolder) / "vex-folder-tree-probe.txt");
    if (!existed) fs::remove(kFolder);

    MakeFile("C:\\vb\\deep\\f.txt");
    FolderTree tree;
    tree.SetPath("C:\\vb");
    EXPECT_EQ(tree.DeleteTree(), 1);
    EXPECT_FALSE(fs::exists("C:\\vb"));

    FolderTree missing;
    EXPECT_EQ(missing.SetPath(nullptr), 0);
    missing.SetPath("C:\\no such folder here");
    EXPECT_EQ(missing.DeleteTree(), 0);
}

}  // namespace
