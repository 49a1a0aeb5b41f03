#include "src/helpers/system/listed_file_clearing.h"

#include <cstring>

#include "src/core/base/path_join.h"
#include "src/core/release/game_file_names.h"
#include "src/protocol/worker_params.h"

namespace {

// Folder texts this short are a drive root or a one-letter folder, never a game folder.
constexpr size_t kShortestClearableFolder = 5;

// A folder to walk, and to remove once it is empty; a listed file to remove.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | DELETE;
constexpr ACCESS_MASK kFileAccess = DELETE | FILE_WRITE_ATTRIBUTES;

std::string Joined(const std::string& relative, const char* name) {
    return relative.empty() ? std::string(name) : relative + "\\" + name;
}

// The name in the code page the lists are written in; false when it cannot be spelled there.
bool AnsiName(const std::wstring& name, std::string* out) {
    char narrow[MAX_PATH * 2] = {};
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(),
                                           static_cast<int>(name.size()), narrow,
                                           sizeof narrow - 1, nullptr, &lossy);
    if (length <= 0 || lossy) return false;
    out->assign(narrow, static_cast<size_t>(length));
    return true;
}

// The folder to clear, opened as its name leads (the player chose it); never a drive root.
bool OpenTop(const char* folder, FolderHandle& top) {
    if (folder == nullptr || std::strlen(folder) < kShortestClearableFolder) return false;
    wchar_t wide[MAX_PATH];
    return MultiByteToWideChar(CP_ACP, 0, folder, -1, wide, MAX_PATH) > 0 &&
           FolderHandle::OpenGuardedFolder(wide, FILE_LIST_DIRECTORY, top) == FolderWalk::kDone;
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
    FolderHandle top;
    return OpenTop(folder_, top) && WalkFolder(walk, std::string(), top) ? walk.bytes : 0;
}

bool ListedFileClearing::Clear(ClearingReport* report) const {
    Walk walk{true, 0, report};
    FolderHandle top;
    return OpenTop(folder_, top) && WalkFolder(walk, std::string(), top);
}

bool ListedFileClearing::IsKeptLauncherFile(const std::string& relative) const {
    for (size_t i = 0; i < keptCount_; ++i)
        if (_stricmp(kept_[i], relative.c_str()) == 0) return true;
    return false;
}

bool ListedFileClearing::WalkFolder(Walk& walk, const std::string& relative,
                                    const FolderHandle& folder) const {
    std::vector<FolderChild> children;
    if (folder.List(children) != FolderWalk::kDone) return false;
    for (const FolderChild& child : children) WalkEntry(walk, relative, folder, child);
    return true;
}

void ListedFileClearing::WalkEntry(Walk& walk, const std::string& relative,
                                   const FolderHandle& folder, const FolderChild& entry) const {
    std::string name;
    // A name the code page cannot spell is no listed name.
    const bool spelled = AnsiName(entry.name, &name);
    const std::string inner = Joined(relative, spelled ? name.c_str() : "?");
    const bool isFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A junction or folder link points anywhere: its content is never the game's.
    const bool listedAsLink = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    char path[MAX_PATH];
    // A name that does not fit is left alone: it could not be the game's.
    const bool fits = spelled && JoinPath(path, sizeof path, "%s\\%s", folder_, inner.c_str());

    if (isFolder) {
        FolderHandle inside;
        const bool entered = fits && !listedAsLink && listed_.ContainsFolder(inner.c_str()) &&
                             folder.OpenChild(entry.name, kFolderAccess, inside) ==
                                 FolderWalk::kDone &&
                             !inside.IsLink() && inside.IsFolder();
        if (entered) {
            WalkFolder(walk, inner, inside);
            if (walk.deleting) inside.MarkForDeletion();  // only once it is empty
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
        walk.bytes += entry.size;
        return;
    }
    DeleteEntry(walk, inner, folder, entry);
}

// A listed file (or a link at a listed name, which goes as a link) is deleted through its handle.
void ListedFileClearing::DeleteEntry(Walk& walk, const std::string& inner,
                                     const FolderHandle& folder, const FolderChild& entry) const {
    FolderHandle file;
    const FolderWalk opened = folder.OpenChild(entry.name, kFileAccess, file);
    bool deleted = false;
    if (opened == FolderWalk::kDone) {
        // Under Wine the handle of a host link is what it points at: such a link stays.
        const bool foreignTarget =
            (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !file.IsLink();
        if (!foreignTarget && !file.IsLink() && (file.Attributes() & FILE_ATTRIBUTE_READONLY)) {
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof basic);
        }
        deleted = !foreignTarget && file.MarkForDeletion();
    }
    if (!deleted) {
        walk.report->failed.push_back(inner + " (" + std::to_string(GetLastError()) + ")");
        return;
    }
    ++walk.report->deleted;
    if (window_ != nullptr) PostLauncherNotify(window_, kNotifyProgressAdvance, 1);
}
