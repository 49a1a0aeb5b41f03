#include "src/programs/vexpatch/patch_steps.h"

#include <cstdio>
#include <cstring>

#include "src/core/base/handles_win32.h"
#include "src/core/codes/launcher_names.h"
#include "src/helpers/system/replace_file.h"
#include "src/programs/vexpatch/resource_ids.h"

PatcherState gPatcher{};

namespace {

constexpr char kPublisherKey[] = "SOFTWARE\\Palvane\\Vantorel";
constexpr DWORD kRunFileNameLimit = 250;

// Reads a text value into `text`, at most `limit` bytes with its terminator. A value that does
// not fit, or that is stored without its terminating zero and fills the space, is not read.
// A missing key is created empty by the read.
int ReadText(const char* keyPath, const char* name, char* text, DWORD limit) {
    text[0] = '\0';
    const RegistryKey key = OpenViewKey(HKEY_LOCAL_MACHINE, keyPath, KEY_READ);
    if (!key) return 0;
    DWORD size = limit;
    if (RegQueryValueExA(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                         &size) != ERROR_SUCCESS) {
        text[0] = '\0';
        return 0;
    }
    if (size == 0 || text[size - 1] != '\0') {
        if (size >= limit) {
            text[0] = '\0';
            return 0;
        }
        text[size] = '\0';
    }
    return 1;
}

// Pieces small enough that a test can cut a write part-way through, large enough that a
// launcher of a few megabytes takes a few dozen calls.
constexpr DWORD kWritePiece = 64 * 1024;
CarriedWriteFault gWriteFault = nullptr;

bool WriteAll(HANDLE file, const char* path, const BYTE* data, DWORD size) {
    DWORD done = 0;
    while (done < size) {
        if (gWriteFault != nullptr && gWriteFault(path, done)) return false;
        const DWORD piece = size - done < kWritePiece ? size - done : kWritePiece;
        DWORD written = 0;
        if (!WriteFile(file, data + done, piece, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// targetPath := "<game folder>\<name>"; fails when the path would not fit.
bool ComposeTarget(const char* name) {
    const int length = std::snprintf(gPatcher.targetPath, sizeof gPatcher.targetPath, "%s\\%s",
                                     gPatcher.gameFolder, name);
    return length > 0 && length < static_cast<int>(sizeof gPatcher.targetPath);
}

bool InstallCarriedFile(int id, const char* name) {
    return ComposeTarget(name) && WriteCarriedFile(id, gPatcher.targetPath);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

int WriteCarriedFile(int id, const char* targetPath) {
    HRSRC found = FindResourceA(gPatcher.instance, MAKEINTRESOURCEA(id), "PatchFiles");
    if (found == nullptr) return 0;
    const DWORD size = SizeofResource(gPatcher.instance, found);
    HGLOBAL loaded = size != 0 ? LoadResource(gPatcher.instance, found) : nullptr;
    const auto* bytes = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (bytes == nullptr) return 0;

    // Written beside the target and moved over it in one step, so that a patch cut at any
    // moment leaves the old file or the new one whole: a launcher cut short could not start
    // again, and only the patcher could then mend the folder. A running launcher refuses the
    // move, and the step fails with the old file in place.
    char side[MAX_PATH];
    if (!SideFileName(targetPath, side, sizeof side)) return 0;
    bool written = false;
    {
        const UniqueFile file(CreateFileA(side, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        written = file && WriteAll(file.Get(), targetPath, bytes, size);
    }
    if (!written) {
        DeleteFileA(side);
        return 0;
    }
    return MoveWrittenFileOver(side, targetPath) ? 1 : 0;
}

void SetCarriedWriteFault(CarriedWriteFault fault) { gWriteFault = fault; }

bool IsAbsoluteFolder(const char* folder) {
    if (IsDriveLetter(folder[0]) && folder[1] == ':')
        return folder[2] == '\0' || IsSeparator(folder[2]);
    if (!IsSeparator(folder[0]) || !IsSeparator(folder[1])) return false;
    // A share: a server name, a separator and a share name.
    const char* server = folder + 2;
    const size_t serverLength = std::strcspn(server, "\\/");
    if (serverLength == 0 || server[serverLength] == '\0') return false;
    const char share = server[serverLength + 1];
    return share != '\0' && !IsSeparator(share);
}

int ReadGameFolder() {
    if (!ReadText(names::kGameKey, "DestDir", gPatcher.gameFolder, sizeof gPatcher.gameFolder))
        return 0;
    // The three files would land wherever the patcher happened to be started, and the player
    // would be told the patch was done: better to say that no game is installed.
    if (!IsAbsoluteFolder(gPatcher.gameFolder)) {
        gPatcher.gameFolder[0] = '\0';
        return 0;
    }
    return 1;
}

int ReadRunFileName() {
    return ReadText(names::kGameKey, "RunFileName", gPatcher.runFileName, kRunFileNameLimit);
}

int WriteExecutableValue() {
    const RegistryKey key = OpenViewKey(HKEY_LOCAL_MACHINE, kPublisherKey, KEY_WRITE);
    if (!key) return 0;
    const DWORD size = static_cast<DWORD>(std::strlen(gPatcher.runFileName) + 1);
    return RegSetValueExA(key.Get(), "Executable", 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(gPatcher.runFileName),
                          size) == ERROR_SUCCESS
               ? 1
               : 0;
}

PatchOutcome RunPatch() {
    if (!ReadGameFolder()) return PatchOutcome::NotInstalled;
    if (!InstallCarriedFile(IDR_CARRIED_LAUNCHER, names::kLauncherProgram) ||
        !InstallCarriedFile(IDR_CARRIED_CONFIG, names::kLauncherSettings) ||
        !InstallCarriedFile(IDR_CARRIED_MESSAGES, names::kCatalogue) || !ReadRunFileName()) {
        return PatchOutcome::Failed;
    }
    // The publisher's copy of the run-file name is a courtesy: the patch is done without it.
    WriteExecutableValue();
    return PatchOutcome::Done;
}
