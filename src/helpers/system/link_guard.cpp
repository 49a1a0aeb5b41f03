#include "src/helpers/system/link_guard.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "src/core/log/launcher_log.h"

namespace {

// Asked of every folder on the way: it may be entered and receive new folders and files.
constexpr ACCESS_MASK kFolderOnTheWay =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_SUBDIRECTORY | FILE_ADD_FILE;

struct GuardedFolders {
    std::mutex lock;
    std::vector<std::wstring> folders;
};

GuardedFolders& Guarded() {
    static GuardedFolders guarded;
    return guarded;
}

std::wstring Wide(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    while (wide.size() > 3 && wide.back() == L'\\') wide.pop_back();
    return wide;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The guarded folder that holds `path`, the longest when several do; empty when none does.
std::wstring GuardedFolderOf(const std::wstring& path) {
    GuardedFolders& guarded = Guarded();
    std::lock_guard<std::mutex> hold(guarded.lock);
    std::wstring best;
    for (const std::wstring& folder : guarded.folders) {
        if (path.size() < folder.size() || folder.size() <= best.size()) continue;
        if (!SameText(path.substr(0, folder.size()), folder)) continue;
        if (path.size() == folder.size() || path[folder.size()] == L'\\') best = folder;
    }
    return best;
}

std::vector<std::wstring> Components(const std::wstring& relative) {
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find(L'\\', start), relative.size());
        if (end > start) names.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Wine opens what a host symbolic link points at even when asked for the link, and its handle
// then tells nothing; the name still does.
bool NamedAsLink(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FolderWalk Refuse(FolderWalk outcome, const std::wstring& path) {
    if (outcome == FolderWalk::kLink) {
        char narrow[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow, sizeof narrow - 1, nullptr,
                            nullptr);
        WriteLog("\t[ERROR] Folders >> Link");
        WriteLog("\t>> %s", narrow);
    }
    return outcome;
}

// Walks from the guarded folder to the folder that holds the path's last component, making
// what is missing when `make`; `folder` is left holding that last folder, `name` its last
// component and `at` the path walked.
FolderWalk WalkToParent(const std::wstring& path, const std::wstring& root, bool make,
                        FolderHandle& folder, std::wstring& name, std::wstring& at) {
    std::vector<std::wstring> names = Components(path.substr(root.size()));
    if (names.empty()) return FolderWalk::kOpenFailed;
    at = root;
    // The guarded folder itself is the program's own choice and is opened by its name.
    const FolderWalk top = FolderHandle::OpenGuardedFolder(root, kFolderOnTheWay, folder);
    if (top != FolderWalk::kDone) return top;
    name = names.back();
    names.pop_back();
    for (const std::wstring& step : names) {
        at += L"\\" + step;
        FolderHandle next;
        const FolderWalk entered = make ? folder.OpenOrMakeFolder(step, kFolderOnTheWay, next)
                                        : folder.OpenChild(step, kFolderOnTheWay, next);
        if (entered != FolderWalk::kDone) return entered;
        if (next.IsLink() || NamedAsLink(at)) return Refuse(FolderWalk::kLink, at);
        if (!next.IsFolder()) return FolderWalk::kNotAFolder;
        folder = std::move(next);
    }
    at += L"\\" + name;
    return FolderWalk::kDone;
}

}  // namespace

void GuardLinksBelow(const char* folder) {
    const std::wstring wide = Wide(folder);
    if (wide.empty()) return;
    GuardedFolders& guarded = Guarded();
    std::lock_guard<std::mutex> hold(guarded.lock);
    guarded.folders.push_back(wide);
}

void ForgetGuardedFolders() {
    GuardedFolders& guarded = Guarded();
    std::lock_guard<std::mutex> hold(guarded.lock);
    guarded.folders.clear();
}

bool IsGuardedPath(const char* path) { return !GuardedFolderOf(Wide(path)).empty(); }

FolderWalk PrepareFileTarget(const char* filePath) {
    const std::wstring path = Wide(filePath);
    const std::wstring root = GuardedFolderOf(path);
    if (root.empty()) return FolderWalk::kDone;
    FolderHandle folder;
    std::wstring name;
    std::wstring at;
    const FolderWalk walked = WalkToParent(path, root, true, folder, name, at);
    if (walked != FolderWalk::kDone) return walked;
    FolderHandle file;
    const FolderWalk opened = folder.OpenChild(name, 0, file);
    if (opened == FolderWalk::kMissing) return FolderWalk::kDone;
    if (opened == FolderWalk::kDone && (file.IsLink() || NamedAsLink(at)))
        return Refuse(FolderWalk::kLink, at);
    return opened;
}

FolderWalk DeleteFileBelowGuard(const char* filePath) {
    const std::wstring path = Wide(filePath);
    const std::wstring root = GuardedFolderOf(path);
    if (root.empty()) {
        if (DeleteFileA(filePath)) return FolderWalk::kDone;
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? FolderWalk::kDone
                   : FolderWalk::kOpenFailed;
    }
    FolderHandle folder;
    std::wstring name;
    std::wstring at;
    const FolderWalk walked = WalkToParent(path, root, false, folder, name, at);
    if (walked == FolderWalk::kMissing) return FolderWalk::kDone;
    if (walked != FolderWalk::kDone) return walked;
    FolderHandle file;
    const FolderWalk opened = folder.OpenChild(name, DELETE | FILE_WRITE_ATTRIBUTES, file);
    if (opened == FolderWalk::kMissing) return FolderWalk::kDone;
    if (opened != FolderWalk::kDone) return opened;
    // Under Wine the handle of a host link is its target's: removing through it would remove
    // the target. Such a link stays.
    if (!file.IsLink() && NamedAsLink(at)) return Refuse(FolderWalk::kLink, at);
    if (file.IsFolder() && !file.IsLink()) return FolderWalk::kNotAFolder;
    if (!file.IsLink() && (file.Attributes() & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof basic);
    }
    return file.MarkForDeletion() ? FolderWalk::kDone : FolderWalk::kOpenFailed;
}
