#include "src/helpers/system/folder_tree.h"

#include <cstdlib>  // _splitpath
#include <cstring>

#include "src/core/base/handles_win32.h"
#include "src/core/base/path_join.h"
#include "src/protocol/worker_params.h"

namespace {

// What a folder search asks for; also accepted at the end of the path given to DeleteTree.
constexpr char kAllEntries[] = "\\*.*";
constexpr size_t kAllEntriesLength = sizeof kAllEntries - 1;
// Folder texts this short are a drive root or a one-letter folder, never a tree to delete.
constexpr size_t kShortestDeletableFolder = 5;

int WalkFolderTree(HWND window, const char* folder);

void WalkEntry(HWND window, const char* drive, const char* folder, const WIN32_FIND_DATAA& entry) {
    const DWORD attributes = entry.dwFileAttributes;
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // ".", ".." and folders with a leading dot stay, with their content.
    if (isFolder && entry.cFileName[0] == '.') return;

    char path[MAX_PATH];
    // A name that does not fit is skipped, never cut: a cut name could be another file's.
    if (!JoinPath(path, sizeof path, "%s%s%s", drive, folder, entry.cFileName)) return;
    // A junction or directory link: its content belongs to the folder it points at, which may be
    // anywhere. Only the link itself goes.
    const bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    if (!isFolder) {
        if (window != nullptr) PostLauncherNotify(window, kNotifyProgressAdvance, 1);
        DeleteFileA(path);  // a file in use stays
        return;
    }
    if (isLink) {
        RemoveDirectoryA(path);
        return;
    }
    char pattern[MAX_PATH];
    if (JoinPath(pattern, sizeof pattern, "%s%s", path, kAllEntries))
        WalkFolderTree(window, pattern);
}

int WalkFolderTree(HWND window, const char* folder) {
    const size_t length = std::strlen(folder);
    const bool hasPattern = length >= kAllEntriesLength &&
                            std::strcmp(folder + length - kAllEntriesLength, kAllEntries) == 0;
    // The refusal looks at the folder itself, so "C:\*.*" is refused like "C:\".
    const size_t folderLength = hasPattern ? length - kAllEntriesLength : length;
    if (folderLength < kShortestDeletableFolder) return 0;

    char pattern[MAX_PATH];
    if (!JoinPath(pattern, sizeof pattern, "%.*s%s", static_cast<int>(folderLength), folder,
                  kAllEntries))
        return 0;

    WIN32_FIND_DATAA entry;
    FolderSearch search(pattern, entry);
    if (!search.Found()) return 0;

    char drive[_MAX_DRIVE];
    char folderPart[_MAX_DIR];
    _splitpath(pattern, drive, folderPart, nullptr, nullptr);
    do {
        WalkEntry(window, drive, folderPart, entry);
    } while (search.Next(entry));
    search.Close();

    // The folder part ends in its separator; the folder goes once it is empty.
    char self[MAX_PATH];
    if (JoinPath(self, sizeof self, "%s%s", drive, folderPart)) {
        const size_t selfLength = std::strlen(self);
        if (selfLength > 0) self[selfLength - 1] = '\0';
        RemoveDirectoryA(self);
    }
    return 1;
}

}  // namespace

int FolderTree::SetWindow(HWND window) {
    window_ = window;
    return 1;
}

int FolderTree::SetPath(const char* folder) {
    if (folder == nullptr) return 0;
    const size_t length = strnlen(folder, sizeof folder_ - 1);
    std::memcpy(folder_, folder, length);
    folder_[length] = '\0';
    return 1;
}

int FolderTree::DeleteTree() {
    return WalkFolderTree(window_, folder_);
}
