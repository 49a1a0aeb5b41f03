/*
 * Builds the folders on a file's path, finds a path's file name and tests whether a path exists,
 * always scanning ANSI text one whole character at a time. CreatePathFolders sends a path below a
 * guarded folder to PrepareFileTarget; otherwise it splits the path with _splitpath and calls
 * CreateDirectoryA on each longer prefix, ignoring each result.
 */
#include "src/helpers/system/path_folders.h"

#include <windows.h>

#include <cstdarg>
#include <cstdlib>  // _splitpath
#include <cstring>

#include "src/core/base/handles_win32.h"
#include "src/core/base/path_join.h"
#include "src/core/log/launcher_log.h"
#include "src/helpers/system/link_guard.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Paths are in the ANSI code page, where the second byte of a double-byte character may be the
// separator's byte (Shift-JIS "ソ" is 83 5C): a scan steps over whole characters.
size_t CharLength(const char* at) {
    // A lead byte just before the terminator counts as one byte, so the scan never steps past the
    // end.
    return (IsDBCSLeadByte(static_cast<BYTE>(*at)) && at[1] != '\0') ? 2 : 1;
}

size_t NextSeparator(const char* text, size_t position, size_t length) {
    while (position < length && !IsSeparator(text[position])) position += CharLength(text + position);
    // With no separator left, the result is `length`, which ends the caller's loop.
    return position < length ? position : length;
}

}  // namespace

int CreatePathFolders(const char* filePath) {
    if (filePath == nullptr) return 0;
    if (IsGuardedPath(filePath)) return PrepareFileTarget(filePath) == FolderWalk::kDone ? 1 : 0;
    char drive[_MAX_DRIVE];
    char folder[_MAX_DIR];
    _splitpath(filePath, drive, folder, nullptr, nullptr);
    // A file directly in a root needs no folder.
    if (std::strcmp(folder, "\\") == 0 || std::strcmp(folder, "/") == 0) return 1;  // a root file

    char created[MAX_PATH];
    size_t createdLength = strnlen(drive, sizeof drive);
    std::memcpy(created, drive, createdLength);
    const size_t folderLength = std::strlen(folder);
    // The leading separator is skipped because the loop adds one itself: for "C:\Games\X\f.dat"
    // the folder is "\Games\X\", so it makes "C:\Games" and then "C:\Games\X", and the trailing
    // separator ends the loop.
    size_t position = (folderLength > 0 && IsSeparator(folder[0])) ? 1 : 0;
    while (position < folderLength) {
        const size_t end = NextSeparator(folder, position, folderLength);
        const size_t componentLength = end - position;
        // Stops before the prefix and its terminator would overrun `created`.
        if (createdLength + 1 + componentLength >= sizeof created) break;  // cannot be a folder
        created[createdLength++] = '\\';
        std::memcpy(created + createdLength, folder + position, componentLength);
        createdLength += componentLength;
        created[createdLength] = '\0';
        CreateDirectoryA(created, nullptr);
        position = end + 1;
    }
    return 1;
}

const char* FileNameOfPath(const char* path) {
    const char* name = path;
    // Each separator moves the name just past it: "a\b/c" gives "c", and "a\" gives the empty text
    // after it.
    for (const char* at = path; *at != '\0'; at += CharLength(at)) {
        if (IsSeparator(*at)) name = at + 1;
    }
    return name;
}

int FileExists(const char* path) {
    WIN32_FIND_DATAA found;
    return UniqueFind(FindFirstFileA(path, &found)) ? 1 : 0;
}
