#include "src/helpers/system/replace_file.h"

#include <cstdio>

#include "src/core/base/handles_win32.h"
#include "src/core/codes/launcher_names.h"
#include "src/helpers/system/link_guard.h"
#include "src/helpers/system/path_folders.h"

namespace {

// Data the cache still holds reaches the disk before the move makes it the file of record, so
// that a power cut just after the move cannot leave a target of the right size full of zeros.
bool FlushToDisk(const char* path) {
    UniqueFile file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && FlushFileBuffers(file.Get());
}

// A side file a cut run left goes before the new one is written; so does a link at its name, which
// the write would follow. False when the way to the name passes a link (link_guard.h).
bool ClearSideName(const char* side) {
    if (!CreatePathFolders(side) && GetFileAttributesA(side) == INVALID_FILE_ATTRIBUTES)
        return false;
    SetFileAttributesA(side, FILE_ATTRIBUTE_NORMAL);
    DeleteFileBelowGuard(side);
    return GetFileAttributesA(side) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool SideFileName(const char* target, char* out, size_t outSize) {
    if (outSize == 0) return false;
    out[0] = '\0';
    if (target == nullptr) return false;
    const int length = std::snprintf(out, outSize, "%s%s", target, names::kSideFileSuffix);
    if (length < 0 || static_cast<size_t>(length) >= outSize || length >= MAX_PATH) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool MoveWrittenFileOver(const char* written, const char* target) {
    if (written == nullptr || target == nullptr) return false;
    // A read-only target would refuse the move; the new copy replaces it all the same.
    const DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesA(target, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (FlushToDisk(written) &&
        MoveFileExA(written, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileA(written);
    return false;
}

bool CopyFileOver(const char* source, const char* target) {
    char side[MAX_PATH];
    if (source == nullptr || !SideFileName(target, side, sizeof side) || !ClearSideName(side))
        return false;
    if (!CopyFileA(source, side, FALSE)) {
        DeleteFileA(side);
        return false;
    }
    // A copy keeps the source's attributes; a read-only source would give a side file that
    // cannot be opened for the flush.
    const DWORD attributes = GetFileAttributesA(side);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesA(side, attributes & ~FILE_ATTRIBUTE_READONLY);
    return MoveWrittenFileOver(side, target);
}

bool WriteBytesOver(const void* bytes, size_t size, const char* target) {
    char side[MAX_PATH];
    if (!SideFileName(target, side, sizeof side) || size > MAXDWORD || !ClearSideName(side))
        return false;
    {
        // Written whole or not at all; a side file a cut run left is written again.
        UniqueFile file(CreateFileA(side, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.Get(), bytes, static_cast<DWORD>(size), &written, nullptr) ||
            written != size) {
            file.Reset();
            DeleteFileA(side);
            return false;
        }
    }
    return MoveWrittenFileOver(side, target);
}
