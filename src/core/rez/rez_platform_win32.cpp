/*
 * Implements the rez platform calls on Windows with the C runtime's find, stat, mkdir and stdio
 * functions, plus the system's file flush. Paths already use the system's separators and pass
 * through unchanged, except that IsFolder strips the trailing separators the runtime's stat
 * rejects.
 */
#include <windows.h>

#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "src/core/base/handles_win32.h"
#include "src/core/rez/rez_names.h"
#include "src/core/rez/rez_platform.h"

namespace rez_platform {

namespace {

// The runtime's stat refuses "C:\Games\" but wants "C:\" as it is. A path that ends in a
// double-byte character whose second byte is "\" ends in no separator.
std::string WithoutTrailingSeparator(std::string path) {
    // size > 1 with the separator last means last >= 1, so path[last - 1] is in range.
    // "C:\Games\\" loses both separators and becomes "C:\Games"; "C:\" stops at the ':' and stays.
    while (path.size() > 1) {
        const size_t last = LastSeparator(path);
        if (last != path.size() - 1 || path[last - 1] == ':') break;
        path.pop_back();
    }
    return path;
}

FolderEntry ToEntry(const __finddata64_t& found) {
    FolderEntry entry;
    entry.name = found.name;
    entry.isFolder = (found.attrib & _A_SUBDIR) != 0;
    // The runtime hands on the system's attributes whole.
    entry.isLink = (found.attrib & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.size = static_cast<uint64_t>(found.size);
    entry.lastWriteTime = static_cast<uint32_t>(found.time_write);
    return entry;
}

}  // namespace

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folderPath) {
    __finddata64_t found{};
    // folderPath ends in a separator, so appending "*.*" asks for every entry of that folder.
    const UniqueRuntimeFind search(_findfirst64((folderPath + "*.*").c_str(), &found));
    if (!search) return std::nullopt;
    std::vector<FolderEntry> entries;
    // do-while because _findfirst64 already filled `found` with the first entry. The loop ends on
    // the first nonzero _findnext64, so an error part way through returns the entries read so far.
    do {
        entries.push_back(ToEntry(found));
    } while (_findnext64(search.Get(), &found) == 0);
    return entries;
}

bool IsFolder(const std::string& path) {
    struct _stat64 info {};
    return _stat64(WithoutTrailingSeparator(path).c_str(), &info) == 0 &&
           (info.st_mode & _S_IFDIR) != 0;
}

void CreateFolder(const std::string& path) { _mkdir(path.c_str()); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool SeekFile(std::FILE* file, uint64_t position) {
    return _fseeki64(file, static_cast<__int64>(position), SEEK_SET) == 0;
}

bool CommitFile(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    const intptr_t handle = _get_osfhandle(_fileno(file));
    return handle != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle));
}

std::optional<uint64_t> FileLength(std::FILE* file) {
    // Flushing first makes the length include the bytes still held in the stream's buffer.
    if (std::fflush(file) != 0) return std::nullopt;
    const __int64 length = _filelengthi64(_fileno(file));
    if (length < 0) return std::nullopt;
    return static_cast<uint64_t>(length);
}

}  // namespace rez_platform
