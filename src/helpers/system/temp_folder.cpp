#include "src/helpers/system/temp_folder.h"

#include <ntsecapi.h>  // RtlGenRandom
#include <sddl.h>
#include <winternl.h>  // the native creation call's types

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/helpers/system/folder_tree.h"
#include "src/helpers/system/link_guard.h"
#include "src/helpers/system/registry_store.h"
#include "src/protocol/launcher_settings.h"

namespace {

constexpr size_t kNameLetters = 8;
// Only "a" to "x". Bytes from 240 up are drawn again, so that every letter is equally likely.
constexpr unsigned kLetterRange = 24;
constexpr unsigned kFairBytes = 256 - 256 % kLetterRange;
// Names already taken are drawn again this often before the folder counts as impossible.
constexpr int kNameAttempts = 64;

// Owner Administrators; a protected list (nothing inherited from the player's temporary path)
// that gives full control to SYSTEM and Administrators alone, passed on to everything made
// inside; a High mandatory label, so that no program below it may write there whatever the list.
constexpr wchar_t kRunFolderSddl[] =
    L"O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)S:(ML;OICI;NW;;;HI)";

// What the system answers for a name that is taken (by a folder, a file or a link alike).
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);

// A run folder held open: it can be listed through the hold, never deleted by it (a hold with the
// right to delete would keep every folder search of the run out, as Wine shares them).
constexpr DWORD kRunFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// A start's test of a recorded folder: asking for the right to delete it is refused while a
// running launcher holds it.
constexpr DWORD kClaimAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Anyone may look inside and make entries there (the launcher's own code does); nobody may delete
// or rename the folder while the hold lasts.
constexpr DWORD kRunFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

using SecurityDescriptor = UniqueWin32<PSECURITY_DESCRIPTOR, &LocalFree>;

// This run's hold on its temporary folder, from MakeTempFolder to DeleteTempFolder.
UniqueFile gRunFolder;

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

// Whether `path` is what MakeFreshFolder makes: a run folder's name after an absolute folder.
bool IsRunFolderPath(const std::string& path) {
    const size_t separator = path.rfind('\\');
    return separator != std::string::npos && IsAbsoluteFolder(path.c_str()) &&
           IsRunFolderName(path.c_str() + separator + 1);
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

// The system's own name of an absolute `path`: "\??\C:\..." or "\??\UNC\server\...". Empty when
// the path cannot be converted.
std::wstring NtPathOf(const char* path) {
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(length - 1), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length);
    if (wide.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + wide.substr(2);
    return L"\\??\\" + wide;
}

// What one attempt at a run folder's name came to.
enum class Creation {
    Made,       // the folder is new, with the run folders' descriptor, and held
    NameTaken,  // something of that name exists: not ours, never used
    Failed,     // the system refused it for another reason
};

// The system's native creation call, the only one that creates a folder and opens it at once. The
// program imports nothing from ntdll.dll (its list of system libraries is fixed), so it is looked
// up there; ntdll.dll is in every process.
using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                          PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                          ULONG, PVOID, ULONG);

NtCreateFileCall NativeCreateFile() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return nullptr;
    // Through the generic function type, as GetProcAddress hands back every entry point.
    return reinterpret_cast<NtCreateFileCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtCreateFile")));
}

// Creates `folder` with `descriptor` and opens it in the same call, never opening what exists
// already (FILE_CREATE) nor following a link there: no one can slip a folder of their own in
// between the creation and the hold.
Creation CreateHeldFolder(const char* folder, PSECURITY_DESCRIPTOR descriptor, UniqueFile& held) {
    static const NtCreateFileCall createFile = NativeCreateFile();
    std::wstring ntPath = NtPathOf(folder);
    if (createFile == nullptr || ntPath.empty()) return Creation::Failed;
    UNICODE_STRING name;
    name.Buffer = ntPath.data();
    name.Length = static_cast<USHORT>(ntPath.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, descriptor);
    IO_STATUS_BLOCK status;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS result = createFile(
        &handle, kRunFolderAccess, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
        kRunFolderSharing, FILE_CREATE,
        FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (result == kNameCollision) return Creation::NameTaken;
    if (!NT_SUCCESS(result)) return Creation::Failed;
    held = UniqueFile(handle);
    return Creation::Made;
}

// Deletes the tree of `folder`, ends `hold` and then deletes the folder itself. Returns whether
// the folder is gone: one that cannot be emptied (a file in use) stays. Nobody below the
// launcher's rights can put anything at the folder's name in between, by its descriptor.
bool DeleteHeldFolder(HWND window, const char* folder, UniqueFile hold) {
    DeleteTempTree(window, folder);
    hold.Reset();
    RemoveDirectoryA(folder);
    return GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES;
}

// Records `folder` below `recordKey`: a value named by its path, holding its path.
bool RecordRunFolder(const char* recordKey, const char* folder) {
    return WriteRegistryString(HKEY_LOCAL_MACHINE, recordKey, folder, folder) != 0;
}

void DropRecord(const char* recordKey, const std::string& folder) {
    const RegistryKey key = OpenViewKey(HKEY_LOCAL_MACHINE, recordKey, KEY_SET_VALUE);
    if (key) RegDeleteValueA(key.Get(), folder.c_str());
}

// The folders recorded below `recordKey`, collected first, so that no record is dropped while
// the values are listed.
std::vector<std::string> RecordedFolders(const char* recordKey) {
    std::vector<std::string> folders;
    const RegistryKey key = OpenViewKey(HKEY_LOCAL_MACHINE, recordKey, KEY_QUERY_VALUE);
    if (!key) return folders;
    for (DWORD index = 0;; ++index) {
        char name[MAX_PATH + 1];
        DWORD length = sizeof name;
        const LONG status =
            RegEnumValueA(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // A name too long for a path was never written by the launcher: it stays as it is.
        if (status == ERROR_SUCCESS) folders.push_back(std::string(name, length));
    }
    return folders;
}

// What a start finds at a recorded folder's path.
enum class Recorded {
    Gone,     // nothing there: the record is left over
    Held,     // a running launcher holds it (or it cannot be opened now): tried again later
    NotOurs,  // a link, a file: not the folder the launcher made, which is gone then
    Claimed,  // the folder, now held by this start for its removal
};

// Opens the recorded `folder` with the right to delete it, without following a link there. A
// running launcher's hold (no delete sharing) refuses exactly that.
Recorded ClaimRecordedFolder(const char* folder, UniqueFile& claim) {
    claim = UniqueFile(CreateFileA(folder, kClaimAccess, kRunFolderSharing, nullptr,
                                   OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    if (!claim) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Recorded::Gone
                                                                                : Recorded::Held;
    }
    BY_HANDLE_FILE_INFORMATION about;
    if (!GetFileInformationByHandle(claim.Get(), &about)) return Recorded::Held;
    const DWORD attributes = about.dwFileAttributes;
    // Wine tells a host link by its path alone, not through the handle.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        IsLinkFolder(folder))
        return Recorded::NotOurs;
    return Recorded::Claimed;
}

}  // namespace

int SystemRandomBytes(unsigned char* bytes, size_t count) {
    return RtlGenRandom(bytes, static_cast<ULONG>(count)) ? 1 : 0;
}

const wchar_t* RunFolderSddl() { return kRunFolderSddl; }

UniqueFile MakeFreshFolder(char* folder, size_t size, const char* base, RandomBytesSource random) {
    folder[0] = '\0';
    PSECURITY_DESCRIPTOR converted = nullptr;
    if (!IsUsableBase(base, size) ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(kRunFolderSddl, SDDL_REVISION_1,
                                                              &converted, nullptr))
        return UniqueFile();
    const SecurityDescriptor descriptor(converted);
    const size_t baseLength = std::strlen(base);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[kNameLetters + 1];
        if (!DrawName(name, random)) break;
        std::memcpy(folder, base, baseLength);
        std::memcpy(folder + baseLength, name, sizeof name);
        UniqueFile held;
        const Creation creation = CreateHeldFolder(folder, descriptor.Get(), held);
        if (creation == Creation::Made) return held;
        if (creation == Creation::Failed) break;
    }
    folder[0] = '\0';
    return UniqueFile();
}

int MakeTempFolder() { return MakeTempFolder(names::kRunFoldersKey); }

int MakeTempFolder(const char* recordKey) {
    gRunFolder.Reset();
    char base[MAX_PATH + 1];
    SystemTempPath(base);
    UniqueFile held =
        MakeFreshFolder(gSettings.tempFolder, sizeof gSettings.tempFolder, base, SystemRandomBytes);
    if (held) {
        if (RecordRunFolder(recordKey, gSettings.tempFolder)) {
            gRunFolder = std::move(held);
            GuardLinksBelow(gSettings.tempFolder);
            return 1;
        }
        // An unrecorded folder would never be cleaned up after a cut run.
        DeleteHeldFolder(nullptr, gSettings.tempFolder, std::move(held));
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
    // No hold: this run made no folder, and whatever has the name is somebody else's.
    if (!gRunFolder) return 0;
    if (!DeleteHeldFolder(window, gSettings.tempFolder, std::move(gRunFolder))) return 0;
    DropRecord(names::kRunFoldersKey, gSettings.tempFolder);
    return 1;
}

int RemoveEarlierTempFolders(const char* recordKey) {
    int removed = 0;
    for (const std::string& folder : RecordedFolders(recordKey)) {
        // Only a path this launcher could have made is ever opened.
        if (!IsRunFolderPath(folder)) {
            DropRecord(recordKey, folder);
            continue;
        }
        UniqueFile claim;
        const Recorded found = ClaimRecordedFolder(folder.c_str(), claim);
        if (found == Recorded::Held) continue;
        if (found == Recorded::Claimed) {
            // The tree goes through handles, each child opened relative to the folder it was
            // listed in: a link inside goes as a link, and a top that became a link since the
            // claim is refused. Let go before the walk, which asks for the right to delete.
            claim.Reset();
            if (!DeleteHeldFolder(nullptr, folder.c_str(), UniqueFile())) continue;
            WriteLog("Delete Earlier Temp Dir %s", folder.c_str());
            ++removed;
        }
        DropRecord(recordKey, folder);
    }
    return removed;
}

int RemoveEarlierTempFolders() { return RemoveEarlierTempFolders(names::kRunFoldersKey); }
