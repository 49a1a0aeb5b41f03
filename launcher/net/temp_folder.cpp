/*
 * Makes and deletes this run's temporary folder. MakeTempFolder takes the system temporary path,
 * and MakeFreshFolder appends eight random letters to it, drawing a new name when one is taken.
 * The result is stored in gSettings.tempFolder, which DeleteTempFolder later removes through
 * FolderTree. When that path is a link, only the link itself is removed.
 */
#include "launcher/net/temp_folder.h"

#include <ntsecapi.h>  // RtlGenRandom

#include <cstring>

#include "launcher/messages/launcher_log.h"
#include "launcher/net/folder_tree.h"
#include "launcher/protocol/launcher_settings.h"

namespace {

constexpr size_t kNameLetters = 8;
// Only "a" to "x". Bytes from 240 up are drawn again, so that every letter is equally likely.
constexpr unsigned kLetterRange = 24;
// 256 % 24 is 16, so this is 240, and each letter comes from exactly ten byte values (0, 24, ...,
// 216 give 'a').
constexpr unsigned kFairBytes = 256 - 256 % kLetterRange;
// Names already taken are drawn again this often before the folder counts as impossible.
constexpr int kNameAttempts = 64;

bool IsAbsoluteFolder(const char* path) {
    // The && chain stops at the first false test, so a string shorter than three characters is
    // never read past its NUL.
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == '\\';
    const bool share = path[0] == '\\' && path[1] == '\\';
    return drive || share;
}

bool DrawName(char (&name)[kNameLetters + 1], RandomBytesSource random) {
    size_t letters = 0;
    while (letters < kNameLetters) {
        unsigned char bytes[16];
        // A source that fails fails the whole name; rejected bytes just cause another block of 16
        // to be drawn.
        if (!random(bytes, sizeof bytes)) return false;
        for (const unsigned char byte : bytes) {
            if (byte < kFairBytes && letters < kNameLetters)
                name[letters++] = static_cast<char>('a' + byte % kLetterRange);
        }
    }
    name[kNameLetters] = '\0';
    return true;
}

bool IsLinkFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

int SystemRandomBytes(unsigned char* bytes, size_t count) {
    return RtlGenRandom(bytes, static_cast<ULONG>(count)) ? 1 : 0;
}

int MakeFreshFolder(char* folder, size_t size, const char* base, RandomBytesSource random) {
    folder[0] = '\0';
    const size_t baseLength = std::strlen(base);
    // IsAbsoluteFolder is tested first, so base[baseLength - 1] is read only for a non-empty base.
    // The name and its NUL need baseLength + 9 bytes: a 20-byte buffer takes a base of at most 11
    // characters.
    if (!IsAbsoluteFolder(base) || base[baseLength - 1] != '\\' ||
        baseLength + kNameLetters >= size)
        return 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[kNameLetters + 1];
        if (!DrawName(name, random)) return 0;
        std::memcpy(folder, base, baseLength);
        std::memcpy(folder + baseLength, name, sizeof name);
        // Created here or not at all: whatever already has this name (a folder, a file, a link
        // that someone planted) belongs to somebody else.
        if (CreateDirectoryA(folder, nullptr)) return 1;
        // Any failure other than a name already in use, such as a missing base folder, ends the
        // attempts at once.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    folder[0] = '\0';
    return 0;
}

int MakeTempFolder() {
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    // An empty base makes MakeFreshFolder refuse, and the log then shows an empty path.
    if (length == 0 || length >= sizeof base) base[0] = '\0';
    if (MakeFreshFolder(gSettings.tempFolder, sizeof gSettings.tempFolder, base,
                        SystemRandomBytes))
        return 1;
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
    return DeleteTempTree(window, gSettings.tempFolder);
}
