// Paths in Shift-JIS (code page 932), where the second byte of a character such as "ソ" (83 5C)
// or "表" (95 5C) is the backslash's byte: it must not be taken for a separator.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "src/helpers/system/folder_tree.h"
#include "src/helpers/system/path_folders.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kSoft = "\x83\x5C\x83\x74\x83\x67";  // ソフト
const std::string kTable = "\x95\x5C";                 // 表

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(PathsInShiftJis, FileNameOfPathStepsOverWholeCharacters) {
    ASSERT_EQ(GetACP(), 932u) << "this program must run with the Japanese code page";
    const std::string path = "C:\\game\\" + kSoft + "\\" + kTable;
    EXPECT_EQ(std::string(FileNameOfPath(path.c_str())), kTable);
    EXPECT_EQ(std::string(FileNameOfPath(kSoft.c_str())), kSoft);
    EXPECT_EQ(std::string(FileNameOfPath((path + "\\f.txt").c_str())), "f.txt");
}

TEST(PathsInShiftJis, CreatePathFoldersKeepsCharactersWhole) {
    ASSERT_EQ(GetACP(), 932u) << "this program must run with the Japanese code page";
    ScratchFolder scratch;
    const std::string base = scratch.Path().string();
    // Under Wine the host's locale decides whether Japanese file names can exist at all.
    const std::string probe = base + "\\" + kTable + kTable;
    if (!CreateDirectoryA(probe.c_str(), nullptr))
        GTEST_SKIP() << "this file system takes no Japanese names (under Wine: generate the "
                        "host locale ja_JP.UTF-8)";

    const std::string file = base + "\\" + kSoft + "\\" + kTable + "\\f.txt";
    EXPECT_EQ(CreatePathFolders(file.c_str()), 1);
    EXPECT_TRUE(IsFolder(base + "\\" + kSoft));
    EXPECT_TRUE(IsFolder(base + "\\" + kSoft + "\\" + kTable));
}

// The tree is named in Shift-JIS, its entries come from the folder handles' listings in UTF-16:
// every one of them is still found and deleted.
TEST(PathsInShiftJis, FolderTreeDeletesATreeWithJapaneseNames) {
    ASSERT_EQ(GetACP(), 932u) << "this program must run with the Japanese code page";
    ScratchFolder scratch;
    const std::string top = scratch.Path().string() + "\\" + kSoft;
    if (!CreateDirectoryA(top.c_str(), nullptr))
        GTEST_SKIP() << "this file system takes no Japanese names (under Wine: generate the "
                        "host locale ja_JP.UTF-8)";
    const std::string file = top + "\\" + kTable + "\\" + kSoft + ".txt";
    ASSERT_EQ(CreatePathFolders(file.c_str()), 1);
    HANDLE made = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);

    FolderTree tree;
    tree.SetPath(top.c_str());
    EXPECT_EQ(tree.DeleteTree(), 1);
    EXPECT_EQ(GetFileAttributesA(top.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
