#include "src/helpers/system/folder_tree.h"

#include <cstring>

#include "src/core/base/path_join.h"
#include "src/helpers/system/folder_handle.h"
#include "src/protocol/worker_params.h"

namespace {

// What a folder search asks for; accepted at the end of the path given to DeleteTree.
constexpr char kAllEntries[] = "\\*.*";
constexpr size_t kAllEntriesLength = sizeof kAllEntries - 1;
// Folder texts this short are a drive root or a one-letter folder, never a tree to delete.
constexpr size_t kShortestDeletableFolder = 5;

void PostFileProgress(void* window) {
    PostLauncherNotify(static_cast<HWND>(window), kNotifyProgressAdvance, 1);
}

// The walk goes through folder handles (folder_handle.h): no link below the folder is followed,
// and a folder that is itself a link is refused rather than emptied.
int DeleteFolderTree(HWND window, const char* folder) {
    const size_t length = std::strlen(folder);
    const bool hasPattern = length >= kAllEntriesLength &&
                            std::strcmp(folder + length - kAllEntriesLength, kAllEntries) == 0;
    // The refusal looks at the folder itself, so "C:\*.*" is refused like "C:\".
    const size_t folderLength = hasPattern ? length - kAllEntriesLength : length;
    if (folderLength < kShortestDeletableFolder) return 0;

    char top[MAX_PATH];
    if (!JoinPath(top, sizeof top, "%.*s", static_cast<int>(folderLength), folder)) return 0;
    TreeDeletion how;
    how.onFile = window != nullptr ? &PostFileProgress : nullptr;
    how.context = window;
    how.keepDotFolders = true;
    // Files in use elsewhere stay, and so does what holds them; the tree was still walked. A top
    // that is a link, missing or cannot be listed deletes nothing.
    const FolderWalk outcome = DeleteTreeThroughHandles(top, how);
    return outcome == FolderWalk::kDone || outcome == FolderWalk::kPartlyDeleted ? 1 : 0;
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
    return DeleteFolderTree(window_, folder_);
}
