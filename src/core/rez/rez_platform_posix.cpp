/*
 * Implements the rez platform calls on POSIX systems with dirent, stat, mkdir and stdio. Every
 * call that names a path first passes it through SystemPath, which turns "\" into "/". Folder
 * listings are read whole into a vector before the directory stream is closed.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>

#include "src/core/rez/rez_platform.h"
#include "src/core/text/code_page.h"

namespace rez_platform {

namespace {

std::string SystemPath(std::string path) {
    const CodePageTable& table = CurrentCodePage();
    // Stepping by CharacterLength lands only on the first byte of each character, so a "\" that is
    // a double-byte character's second byte is never rewritten.
    for (size_t at = 0; at < path.size(); at += CharacterLength(path.c_str() + at, table)) {
        if (path[at] == '\\') path[at] = '/';
    }
    return path;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folderPath) {
    const std::string folder = SystemPath(folderPath);
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return std::nullopt;
    std::vector<FolderEntry> entries;
    while (const dirent* found = readdir(dir.get())) {
        FolderEntry entry;
        entry.name = found->d_name;
        struct stat info {};
        // lstat describes the link itself and stat its target, so a link to a file is listed as
        // that file, with the target's size and time.
        const bool linked =
            lstat((folder + entry.name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        // When stat fails, as for a link whose target is gone, the entry is still listed with its
        // defaults: not a folder, size 0, time 0.
        if (stat((folder + entry.name).c_str(), &info) == 0) {
            entry.isFolder = S_ISDIR(info.st_mode);
            // The publisher stages files as symbolic links named in the game's code page; a link
            // to a folder is never entered.
            entry.isLink = linked && entry.isFolder;
            entry.size = static_cast<uint64_t>(info.st_size);
            entry.lastWriteTime = static_cast<uint32_t>(info.st_mtime);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(SystemPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CreateFolder(const std::string& path) { mkdir(SystemPath(path).c_str(), 0777); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(SystemPath(path).c_str(), mode);
}

bool SeekFile(std::FILE* file, uint64_t position) {
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool CommitFile(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

std::optional<uint64_t> FileLength(std::FILE* file) {
    struct stat info {};
    // Flushing first makes st_size count the bytes still held in the stream's buffer.
    if (std::fflush(file) != 0 || fstat(fileno(file), &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

}  // namespace rez_platform
