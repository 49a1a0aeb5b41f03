#include "src/helpers/system/temp_folder.h"

#include <ntsecapi.h>  // RtlGenRandom

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "src/core/base/handles_win32.h"
#include "src/core/base/path_join.h"
#include "src/core/log/launcher_log.h"
#include "src/helpers/system/folder_tree.h"
#include "src/protocol/launcher_settings.h"

const char kRunMarker[] = "vexlaunch.run";

namespace {

constexpr size_t kNameLetters = 8;
// Only "a" to "x". Bytes from 240 up are drawn again, so that every letter is equally likely.
constexpr unsigned kLetterRange = 24;
constexpr unsigned kFairBytes = 256 - 256 % kLetterRange;
// Names already taken are drawn again this often before the folder counts as impossible.
constexpr int kNameAttempts = 64;

// This run's hold on the marker of its temporary folder, from MakeTempFolder to DeleteTempFolder.
UniqueFile gRunMarker;

bool IsAbsoluteFolder(const char* path) {
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == '\\';
    const bool share = path[0] == '\\' && path[1] == '\\';
    return drive || share;
}

// An absolute folder path that ends in its separator, with room for a run folder's name after it.
bool IsUsableBase(const char* base, size_t size) {
    const size_t length = std::strlen(base);
    return IsAbsoluteFolder(base) && base[length - 1] == '\\' && length + kNameLetters < size;
}

bool DrawName(char (&name)[kNameLetters + 1], RandomBytesSource random) {
    size_t letters = 0;
    while (letters < kNameLetters) {
        unsigned char bytes[16];
        if (!random(bytes, sizeof bytes)) return false;
        for (const unsigned char byte : bytes) {
            if (byte < kFairBytes && letters < kNameLetters)
                name[letters++] = static_cast<char>('a' + byte % kLetterRange);
        }
    }
    name[kNameLetters] = '\0';
    return true;
}

bool IsRunFolderName(const char* name) {
    size_t letters = 0;
    for (; name[letters] != '\0'; ++letters)
        if (name[letters] < 'a' || name[letters] > 'x') return false;
    return letters == kNameLetters;
}

bool IsLinkFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The system's temporary path with its final "\", or empty when it has none that fits.
void SystemTempPath(char (&base)[MAX_PATH + 1]) {
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length >= sizeof base) base[0] = '\0';
}

// Makes the marker in the new `folder` and holds it: readable by anyone, but nobody can delete,
// rename or take it while this run lives.
UniqueFile MarkNewFolder(const char* folder) {
    char marker[MAX_PATH];
    if (!JoinPath(marker, sizeof marker, "%s\\%s", folder, kRunMarker)) return UniqueFile();
    return UniqueFile(CreateFileA(marker, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Takes the marker of `folder` for deletion, alone. Fails while the run that made it (or anyone)
// holds it, and when the folder has none: a marker that is a link or a folder is no marker.
UniqueFile ClaimMarker(const char* folder) {
    char marker[MAX_PATH];
    // No folder (the run could not make one) has no marker, not one at the drive's root.
    if (folder[0] == '\0' || !JoinPath(marker, sizeof marker, "%s\\%s", folder, kRunMarker))
        return UniqueFile();
    UniqueFile claim(CreateFileA(marker, DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION about;
    if (!claim || !GetFileInformationByHandle(claim.Get(), &about) ||
        (about.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return UniqueFile();
    return claim;
}

// Whether `folder` holds its marker and nothing else.
bool OnlyMarkerLeft(const char* folder) {
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, sizeof pattern, "%s\\*", folder)) return false;
    WIN32_FIND_DATAA entry;
    FolderSearch search(pattern, entry);
    if (!search.Found()) return false;
    bool marker = false;
    do {
        if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0)
            continue;
        if (_stricmp(entry.cFileName, kRunMarker) != 0) return false;
        marker = true;
    } while (search.Next(entry));
    return marker;
}

// Deletes the tree of `folder` while `claim` keeps its marker, then the marker and the folder once
// nothing else is left. Returns what DeleteTempTree returns.
int DeleteMarkedTree(HWND window, const char* folder, UniqueFile claim) {
    const int result = DeleteTempTree(window, folder);
    if (OnlyMarkerLeft(folder)) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (SetFileInformationByHandle(claim.Get(), FileDispositionInfo, &disposition,
                                       sizeof disposition)) {
            claim.Reset();
            RemoveDirectoryA(folder);
        }
    }
    return result;
}

// The run folders directly in `base`, by name and kind alone: folders (never links) named with
// 8 letters from a to x. Collected first, so that no deletion runs inside the search.
std::vector<std::string> RunFolderCandidates(const char* base) {
    std::vector<std::string> folders;
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, sizeof pattern, "%s*", base)) return folders;
    WIN32_FIND_DATAA entry;
    FolderSearch search(pattern, entry);
    if (!search.Found()) return folders;
    do {
        const DWORD attributes = entry.dwFileAttributes;
        const bool plainFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                 !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (plainFolder && IsRunFolderName(entry.cFileName))
            folders.push_back(std::string(base) + entry.cFileName);
    } while (search.Next(entry));
    return folders;
}

}  // namespace

int SystemRandomBytes(unsigned char* bytes, size_t count) {
    return RtlGenRandom(bytes, static_cast<ULONG>(count)) ? 1 : 0;
}

int MakeFreshFolder(char* folder, size_t size, const char* base, RandomBytesSource random) {
    folder[0] = '\0';
    if (!IsUsableBase(base, size)) return 0;
    const size_t baseLength = std::strlen(base);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[kNameLetters + 1];
        if (!DrawName(name, random)) return 0;
        std::memcpy(folder, base, baseLength);
        std::memcpy(folder + baseLength, name, sizeof name);
        // Created here or not at all: whatever already has this name (a folder, a file, a link
        // that someone planted) belongs to somebody else.
        if (CreateDirectoryA(folder, nullptr)) return 1;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    folder[0] = '\0';
    return 0;
}

int MakeTempFolder() {
    gRunMarker.Reset();
    char base[MAX_PATH + 1];
    SystemTempPath(base);
    if (MakeFreshFolder(gSettings.tempFolder, sizeof gSettings.tempFolder, base,
                        SystemRandomBytes)) {
        gRunMarker = MarkNewFolder(gSettings.tempFolder);
        if (gRunMarker) return 1;
        // An unmarked folder would never be cleaned up after a cut run; nor could the run write
        // its downloads into a folder where it cannot make a file.
        RemoveDirectoryA(gSettings.tempFolder);
        gSettings.tempFolder[0] = '\0';
    }
    WriteLog("\t[ERROR] Make Temp Dir");
    WriteLog("\t>> %s", base);
    return 0;
}

int DeleteTempTree(HWND window, const char* folder) {
    if (IsLinkFolder(folder)) return RemoveDirectoryA(folder) ? 1 : 0;
    FolderTree tree;
    tree.SetWindow(window);
    tree.SetPath(folder);
    return tree.DeleteTree();
}

int DeleteTempFolder(HWND window) {
    WriteLog("Delete Temp Dir");
    gRunMarker.Reset();
    UniqueFile claim = ClaimMarker(gSettings.tempFolder);
    if (!claim) return DeleteTempTree(window, gSettings.tempFolder);
    return DeleteMarkedTree(window, gSettings.tempFolder, std::move(claim));
}

int RemoveEarlierTempFolders(const char* base) {
    if (!IsUsableBase(base, MAX_PATH)) return 0;
    int removed = 0;
    for (const std::string& folder : RunFolderCandidates(base)) {
        // A marker nobody holds: the launcher made this folder, and its run has ended.
        UniqueFile claim = ClaimMarker(folder.c_str());
        if (!claim) continue;
        DeleteMarkedTree(nullptr, folder.c_str(), std::move(claim));
        if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        WriteLog("Delete Earlier Temp Dir %s", folder.c_str());
        ++removed;
    }
    return removed;
}

int RemoveEarlierTempFolders() {
    char base[MAX_PATH + 1];
    SystemTempPath(base);
    return RemoveEarlierTempFolders(base);
}
