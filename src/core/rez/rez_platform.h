#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// What the rez code needs from the operating system, one small file per platform. Paths are
// written the Windows way, with "\" between the parts; the POSIX side turns those into "/" when
// it hands a path to the system (never a "\" that is the second byte of a character), so the
// same archive code and the same messages serve both.
namespace rez_platform {

struct FolderEntry {
    std::string name;
    bool isFolder = false;
    // A junction or symbolic link (on POSIX hosts: to a folder): never followed, never packed.
    bool isLink = false;
    uint64_t size = 0;
    uint32_t lastWriteTime = 0;  // seconds since 1970, UTC
};

// The entries of `folderPath` (which ends in a separator), in the order the system gives them,
// "." and ".." included. None when the folder cannot be enumerated. The whole list is taken
// before it is returned, so no search handle stays open while the caller recurses.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folderPath);

bool IsFolder(const std::string& path);

// Creates one folder level; an existing folder or a failure is for the caller to notice later.
void CreateFolder(const std::string& path);

std::FILE* OpenFile(const std::string& path, const char* mode);

// Absolute seek, good for the whole 32-bit range of archive positions.
bool SeekFile(std::FILE* file, uint64_t position);

// Writes what the stream and the system still cache for the file to the disk itself. False
// when that failed.
bool CommitFile(std::FILE* file);

// Length of the open file in bytes, or none.
std::optional<uint64_t> FileLength(std::FILE* file);

}  // namespace rez_platform
