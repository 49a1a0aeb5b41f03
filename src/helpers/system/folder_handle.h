#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/base/handles_win32.h"

// Trees below the game folder and the launcher's own folders are walked through handles: each
// entry is opened relative to the handle of the folder it was found in, and never so that a link
// (junction, symbolic link, any reparse point) is followed. A program without administrator
// rights that swaps a folder for a link between two steps then meets a handle that already points
// at the real folder, or a link that is seen as one and refused.

// What an open, a listing or a deletion through handles came to.
enum class FolderWalk {
    kDone,           // opened, listed, or the whole tree is gone
    kMissing,        // no such file or folder
    kLink,           // a reparse point where a folder was to be entered: refused, not followed
    kNotAFolder,     // a file where a folder was expected
    kOpenFailed,     // the system refused the open (rights, or the entry is in use elsewhere)
    kListFailed,     // the folder could not be listed
    kPartlyDeleted,  // something stayed: in use elsewhere, or kept on purpose
};

// The outcome's name for log lines ("Link", "Partly Deleted").
const char* FolderWalkName(FolderWalk outcome);

// One entry as the folder's listing names it. The attributes are the listing's; decisions are
// taken on what the entry's own handle reports once it is opened.
struct FolderChild {
    std::wstring name;
    DWORD attributes = 0;
    uint64_t size = 0;  // of a file, as the listing gives it
};

// An open entry of a tree (a folder, a file or a link itself), with the attributes its own handle
// reports. Closed by its destructor.
class FolderHandle {
public:
    // Opens the entry at a full path; a link at the path's last component is opened as a link,
    // and counts as one when either the handle or the name says so.
    static FolderWalk OpenPath(const char* path, ACCESS_MASK access, FolderHandle& entry);
    // Opens the folder at a full path as its name leads, links on the way followed: for a folder
    // the program chose (the game folder may be where a player's junction leads).
    static FolderWalk OpenGuardedFolder(const std::wstring& path, ACCESS_MASK access,
                                        FolderHandle& entry);
    // Opens the entry `name` of this folder relative to this folder's handle, a link as a link.
    FolderWalk OpenChild(const std::wstring& name, ACCESS_MASK access, FolderHandle& entry) const;
    // Opens the folder `name` of this folder the same way, making it when it is not there;
    // kNotAFolder when a file has the name.
    FolderWalk OpenOrMakeFolder(const std::wstring& name, ACCESS_MASK access,
                                FolderHandle& entry) const;
    // Lists the entries of this folder through its handle, without "." and "..".
    FolderWalk List(std::vector<FolderChild>& children) const;
    // Marks the entry for deletion; it goes when its last handle closes. A link goes as a link.
    bool MarkForDeletion() const;

    bool IsLink() const { return (attributes_ & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    bool IsFolder() const { return (attributes_ & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    DWORD Attributes() const { return attributes_; }
    HANDLE Get() const { return handle_.Get(); }
    void Close() { handle_.Reset(); }

private:
    FolderWalk Adopt(HANDLE handle);
    FolderWalk OpenRelative(const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                            ULONG options, FolderHandle& entry) const;

    UniqueFile handle_;
    DWORD attributes_ = 0;
};

// How a tree deletion reports and what it keeps.
struct TreeDeletion {
    // Called once for every file met, before its deletion is tried (the window counts them).
    void (*onFile)(void* context) = nullptr;
    void* context = nullptr;
    // Folders whose names begin with "." stay with their content.
    bool keepDotFolders = false;
};

// Deletes the folder at `folder` and everything below it through handles. A link inside the tree
// is removed as a link and never entered; a link at the top is refused (kLink) and left as it is,
// since the caller named a folder. Files in use elsewhere stay with the folders above them
// (kPartlyDeleted, quietly); a folder that cannot be listed gives kListFailed when it is the top.
// Links met and folders that cannot be listed are logged. Under Wine a link inside the tree stays
// (kPartlyDeleted): Wine cannot open a host symbolic link itself, only what it points at.
FolderWalk DeleteTreeThroughHandles(const char* folder, const TreeDeletion& how);
