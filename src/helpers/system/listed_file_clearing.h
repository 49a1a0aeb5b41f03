#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/helpers/system/folder_handle.h"

class GameFileNames;

// What clearing a folder did, for the log.
struct ClearingReport {
    uint32_t deleted = 0;
    // What stays that is not the launcher's own: files by their relative names, folders the
    // walk did not enter as "<name>\" (the player's, or a link, which is never followed).
    std::vector<std::string> kept;
    // Listed files that could not be deleted, as "<name> (<system error>)".
    std::vector<std::string> failed;
};

// Clears a game folder of the files that a GameFileNames lists and of nothing else, before a
// full installation extracts the new game into it. It enters only the folders that hold a listed
// name, so a folder of the player's is never walked, and it removes a folder only once that
// leaves it empty. Links are never followed: the walk goes through handles, each entry opened
// relative to the folder it was listed in, and a link is never entered. Each deleted file is reported to the window as a
// progress advance of 1 (code 2).
class ListedFileClearing {
public:
    // `kept`: names directly in the folder that stay even when listed (the launcher's own files,
    // which the package replaces the safe way as it extracts). Every argument must outlive the
    // object's use.
    ListedFileClearing(HWND window, const char* folder, const GameFileNames& listed,
                       const char* const* kept, size_t keptCount);

    // The bytes Clear would free: the sizes of the listed files that are there. Deletes nothing.
    uint64_t CountBytes() const;
    // Deletes the listed files. False, with nothing deleted, when the folder text has 4
    // characters or fewer (a drive root is never meant) or the folder cannot be searched.
    bool Clear(ClearingReport* report) const;

private:
    struct Walk;
    bool WalkFolder(Walk& walk, const std::string& relative, const FolderHandle& folder) const;
    void WalkEntry(Walk& walk, const std::string& relative, const FolderHandle& folder,
                   const FolderChild& entry) const;
    void DeleteEntry(Walk& walk, const std::string& inner, const FolderHandle& folder,
                     const FolderChild& entry) const;
    bool IsKeptLauncherFile(const std::string& relative) const;

    HWND window_;
    const char* folder_;
    const GameFileNames& listed_;
    const char* const* kept_;
    size_t keptCount_;
};
