#include "src/helpers/system/listed_file_clearing.h"

#include <cstring>

#include "src/core/base/handles_win32.h"
#include "src/core/base/path_join.h"
#include "src/core/release/game_file_names.h"
#include "src/protocol/worker_params.h"

namespace {

// Folder texts this short are a drive root or a one-letter folder, never a game folder.
constexpr size_t kShortestClearableFolder = 5;

std::string Joined(const std::string& relative, const char* name) {
    return relative.empty() ? std::string(name) : relative + "\\" + name;
}

}  // namespace

// One walk of the folder: it deletes, or only adds up what it would delete.
struct ListedFileClearing::Walk {
    bool deleting;
    uint64_t bytes;
    ClearingReport* report;
};

ListedFileClearing::ListedFileClearing(HWND window, const char* folder,
                                       const GameFileNames& listed, const char* const* kept,
                                       size_t keptCount)
    : window_(window), folder_(folder), listed_(listed), kept_(kept), keptCount_(keptCount) {}

uint64_t ListedFileClearing::CountBytes() const {
    Walk walk{false, 0, nullptr};
    return WalkFolder(walk, std::string()) ? walk.bytes : 0;
}

bool ListedFileClearing::Clear(ClearingReport* report) const {
    Walk walk{true, 0, report};
    return WalkFolder(walk, std::string());
}

bool ListedFileClearing::IsKeptLauncherFile(const std::string& relative) const {
    for (size_t i = 0; i < keptCount_; ++i)
        if (_stricmp(kept_[i], relative.c_str()) == 0) return true;
    return false;
}

bool ListedFileClearing::WalkFolder(Walk& walk, const std::string& relative) const {
    if (folder_ == nullptr || std::strlen(folder_) < kShortestClearableFolder) return false;
    char pattern[MAX_PATH];
    const bool joined = relative.empty()
                            ? JoinPath(pattern, sizeof pattern, "%s\\*", folder_)
                            : JoinPath(pattern, sizeof pattern, "%s\\%s\\*", folder_,
                                       relative.c_str());
    if (!joined) return false;
    WIN32_FIND_DATAA entry;
    FolderSearch search(pattern, entry);
    if (!search.Found()) return false;
    do {
        WalkEntry(walk, relative, entry);
    } while (search.Next(entry));
    return true;
}

void ListedFileClearing::WalkEntry(Walk& walk, const std::string& relative,
                                   const WIN32_FIND_DATAA& entry) const {
    const char* name = entry.cFileName;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    const std::string inner = Joined(relative, name);
    const DWORD attributes = entry.dwFileAttributes;
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A junction or folder link points anywhere: its content is never the game's.
    const bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    char path[MAX_PATH];
    // A name that does not fit is left alone, never cut: a cut name could be another file's.
    const bool fits = JoinPath(path, sizeof path, "%s\\%s", folder_, inner.c_str());

    if (isFolder) {
        if (fits && !isLink && listed_.ContainsFolder(inner.c_str())) {
            WalkFolder(walk, inner);
            if (walk.deleting) RemoveDirectoryA(path);  // only once it is empty
        } else if (walk.deleting) {
            walk.report->kept.push_back(inner + "\\");
        }
        return;
    }
    if (relative.empty() && IsKeptLauncherFile(inner)) return;
    if (!fits || !listed_.Contains(inner.c_str())) {
        if (walk.deleting) walk.report->kept.push_back(inner);
        return;
    }
    if (!walk.deleting) {
        walk.bytes += (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
        return;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileA(path)) {
        walk.report->failed.push_back(inner + " (" + std::to_string(GetLastError()) + ")");
        return;
    }
    ++walk.report->deleted;
    if (window_ != nullptr) PostLauncherNotify(window_, kNotifyProgressAdvance, 1);
}
