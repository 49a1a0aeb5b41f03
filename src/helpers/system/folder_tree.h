#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Deletes a folder tree (the temporary folder, the update's unpacked archives) and
// reports every deleted file to the launcher window as a progress advance of 1 (code 2). Lives on
// the stack of the task that uses it; set the window and the path, then DeleteTree.
class FolderTree {
public:
    // Stores the window that receives the progress posts; a null window gets none. Returns 1.
    int SetWindow(HWND window);
    // Stores the folder (cut to 259 bytes). Returns 0 for a null path (nothing stored), else 1.
    int SetPath(const char* folder);

    // Deletes every file and folder below the stored folder, then the folder itself. Files that
    // cannot be deleted (in use elsewhere) stay, and so do their folders; folders
    // whose names begin with "." stay with their content. A link (junction or symbolic link) is
    // removed itself and never followed: what it points at lies outside the tree. The walk goes
    // through folder handles, each entry opened relative to the folder it was found in. A path
    // that ends in "\*.*" means the folder before it.
    // Returns 0 when nothing was deleted because the folder text has 4 characters or fewer (a
    // drive root or a one-letter folder: never meant), the folder is itself a link (refused and
    // logged) or it cannot be opened and listed, else 1.
    int DeleteTree();

private:
    HWND window_ = nullptr;
    char folder_[MAX_PATH] = {};
};
