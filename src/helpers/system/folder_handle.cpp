#include "src/helpers/system/folder_handle.h"

#include <winternl.h>

#include <cstddef>

#include "src/core/log/launcher_log.h"

namespace {

constexpr NTSTATUS kStatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS kStatusObjectPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr NTSTATUS kStatusNotADirectory = static_cast<NTSTATUS>(0xC0000103L);
// Every open shares everything: the walk must not lock out the programs it works beside, and a
// handle that asks for no delete sharing would itself keep the tree from going.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What every open asks for besides the caller's access: the attributes that tell a link.
constexpr ACCESS_MASK kAlwaysAsked = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// A folder to be emptied and removed; a file or link to be removed. Both may have to lose their
// read-only attribute first, which keeps Windows from deleting them.
constexpr ACCESS_MASK kFolderToDelete = FILE_LIST_DIRECTORY | DELETE | FILE_WRITE_ATTRIBUTES;
constexpr ACCESS_MASK kFileToDelete = DELETE | FILE_WRITE_ATTRIBUTES;
// A top that its owner holds without delete sharing (a run folder while its run goes on) can
// still be listed and emptied; the owner removes it once it lets go.
constexpr ACCESS_MASK kFolderToEmpty = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
// Room for a good number of listing entries per call; names are at most 255 characters.
constexpr DWORD kListingBytes = 16 * 1024;

// NtCreateFile is the one call that opens a name relative to a folder's handle. It is taken from
// ntdll at run time: the launcher's import table names only the documented system libraries.
using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                          PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                          ULONG, PVOID, ULONG);

NtCreateFileCall SystemNtCreateFile() {
    static const NtCreateFileCall call = reinterpret_cast<NtCreateFileCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtCreateFile")));
    return call;
}

// The Win32 error of a native status, as the documented calls would have set it.
ULONG DosErrorOf(NTSTATUS status) {
    using Convert = ULONG(NTAPI*)(NTSTATUS);
    static const Convert convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlNtStatusToDosError")));
    return convert != nullptr ? convert(status) : ERROR_ACCESS_DENIED;
}

// Names come from the listing as UTF-16; log lines are 8-bit.
std::string NarrowName(const std::wstring& name) {
    char narrow[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow, sizeof narrow - 1, nullptr, nullptr);
    return narrow;
}

void LogWalkFailure(FolderWalk outcome, const char* path) {
    WriteLog("\t[ERROR] Delete Tree >> %s", FolderWalkName(outcome));
    WriteLog("\t>> %s", path);
}

// What an open by path that failed came to, from the system's error.
FolderWalk FailedOpen() {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderWalk::kMissing
                                                                           : FolderWalk::kOpenFailed;
}

bool IsDotName(const std::wstring& name) {
    return name == L"." || name == L"..";
}

// Empties a folder through its handle: kDone, kPartlyDeleted when something stayed, kListFailed.
FolderWalk DeleteBelow(const FolderHandle& folder, const std::string& path, const TreeDeletion& how);

// Deletes one entry found in `folder`; returns whether it is gone.
bool DeleteChild(const FolderHandle& folder, const std::string& folderPath, const FolderChild& child,
                 const TreeDeletion& how) {
    const bool listedAsFolder = (child.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (listedAsFolder && how.keepDotFolders && child.name[0] == L'.') return false;
    if (!listedAsFolder && how.onFile != nullptr) how.onFile(how.context);

    const bool listedAsLink = (child.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const std::string path = folderPath + "\\" + NarrowName(child.name);
    FolderHandle entry;
    const bool toEmpty = listedAsFolder && !listedAsLink;
    const FolderWalk opened =
        folder.OpenChild(child.name, toEmpty ? kFolderToDelete : kFileToDelete, entry);
    // Gone meanwhile is what was wanted; an entry in use elsewhere stays without a log line, as
    // a file in use always has.
    if (opened != FolderWalk::kDone) return opened == FolderWalk::kMissing;
    // A link goes as a link. The handle decides where it can: what became a link since the
    // listing is seen here. Wine opens what a host symbolic link points at even when asked not
    // to, and its handle then reports the target; only the listing tells the link, and removing
    // through that handle would remove the target, so such a link stays.
    if (listedAsLink && !entry.IsLink()) {
        LogWalkFailure(FolderWalk::kLink, path.c_str());
        return false;
    }
    if (entry.IsFolder() && !entry.IsLink() && DeleteBelow(entry, path, how) != FolderWalk::kDone)
        return false;
    if (!entry.IsLink() && (entry.Attributes() & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(entry.Get(), FileBasicInfo, &basic, sizeof basic);
    }
    return entry.MarkForDeletion();
}

FolderWalk DeleteBelow(const FolderHandle& folder, const std::string& path, const TreeDeletion& how) {
    std::vector<FolderChild> children;
    const FolderWalk listed = folder.List(children);
    if (listed != FolderWalk::kDone) {
        LogWalkFailure(listed, path.c_str());
        return listed;
    }
    bool allGone = true;
    for (const FolderChild& child : children) allGone &= DeleteChild(folder, path, child, how);
    return allGone ? FolderWalk::kDone : FolderWalk::kPartlyDeleted;
}

}  // namespace

const char* FolderWalkName(FolderWalk outcome) {
    switch (outcome) {
        case FolderWalk::kDone: return "Done";
        case FolderWalk::kMissing: return "Missing";
        case FolderWalk::kLink: return "Link";
        case FolderWalk::kNotAFolder: return "Not A Folder";
        case FolderWalk::kOpenFailed: return "Open Failed";
        case FolderWalk::kListFailed: return "List Failed";
        case FolderWalk::kPartlyDeleted: return "Partly Deleted";
    }
    return "Unknown";
}

FolderWalk FolderHandle::Adopt(HANDLE handle) {
    handle_.Reset(handle);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        handle_.Reset();
        return FolderWalk::kOpenFailed;
    }
    attributes_ = tag.FileAttributes;
    return FolderWalk::kDone;
}

FolderWalk FolderHandle::OpenPath(const char* path, ACCESS_MASK access, FolderHandle& entry) {
    const HANDLE handle =
        CreateFileA(path, access | kAlwaysAsked, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FailedOpen();
    const FolderWalk adopted = entry.Adopt(handle);
    // Wine opens what a host symbolic link points at and reports that; the name still tells.
    const DWORD named = GetFileAttributesA(path);
    if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT))
        entry.attributes_ |= FILE_ATTRIBUTE_REPARSE_POINT;
    return adopted;
}

FolderWalk FolderHandle::OpenGuardedFolder(const std::wstring& path, ACCESS_MASK access,
                                          FolderHandle& entry) {
    const HANDLE handle = CreateFileW(path.c_str(), access | kAlwaysAsked, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FailedOpen();
    const FolderWalk adopted = entry.Adopt(handle);
    if (adopted == FolderWalk::kDone && !entry.IsFolder()) return FolderWalk::kNotAFolder;
    return adopted;
}

FolderWalk FolderHandle::OpenChild(const std::wstring& name, ACCESS_MASK access,
                                   FolderHandle& entry) const {
    return OpenRelative(name, access, FILE_OPEN, 0, entry);
}

FolderWalk FolderHandle::OpenOrMakeFolder(const std::wstring& name, ACCESS_MASK access,
                                          FolderHandle& entry) const {
    return OpenRelative(name, access, FILE_OPEN_IF, FILE_DIRECTORY_FILE, entry);
}

FolderWalk FolderHandle::OpenRelative(const std::wstring& name, ACCESS_MASK access,
                                      ULONG disposition, ULONG options,
                                      FolderHandle& entry) const {
    // A name with a separator or ".." would reach past this folder; the listing never gives one.
    if (name.empty() || IsDotName(name) || name.find_first_of(L"\\/") != std::wstring::npos)
        return FolderWalk::kOpenFailed;
    UNICODE_STRING relative;
    relative.Buffer = const_cast<PWSTR>(name.c_str());
    relative.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    relative.MaximumLength = relative.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &relative, OBJ_CASE_INSENSITIVE, handle_.Get(), nullptr);
    const NtCreateFileCall create = SystemNtCreateFile();
    if (create == nullptr) return FolderWalk::kOpenFailed;
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = create(&handle, access | kAlwaysAsked, &object, &io, nullptr,
                                   FILE_ATTRIBUTE_NORMAL, kShareAll, disposition,
                                   options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT,
                                   nullptr, 0);
    if (!NT_SUCCESS(status)) {
        // Callers report the system's error as every other failed call gives it.
        SetLastError(DosErrorOf(status));
        if (status == kStatusObjectNameNotFound || status == kStatusObjectPathNotFound)
            return FolderWalk::kMissing;
        return status == kStatusNotADirectory ? FolderWalk::kNotAFolder : FolderWalk::kOpenFailed;
    }
    return entry.Adopt(handle);
}

FolderWalk FolderHandle::List(std::vector<FolderChild>& children) const {
    children.clear();
    if (!IsFolder()) return FolderWalk::kNotAFolder;
    if (IsLink()) return FolderWalk::kLink;
    // DWORD elements keep the entries aligned as the system writes them.
    std::vector<DWORD> buffer(kListingBytes / sizeof(DWORD));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(handle_.Get(), kind, buffer.data(), kListingBytes)) {
        kind = FileIdBothDirectoryInfo;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        for (size_t offset = 0;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
            std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (!IsDotName(name))
                children.push_back({std::move(name), info->FileAttributes,
                                    static_cast<uint64_t>(info->EndOfFile.QuadPart)});
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
    }
    return GetLastError() == ERROR_NO_MORE_FILES ? FolderWalk::kDone : FolderWalk::kListFailed;
}

bool FolderHandle::MarkForDeletion() const {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle_.Get(), FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

FolderWalk DeleteTreeThroughHandles(const char* folder, const TreeDeletion& how) {
    FolderHandle top;
    FolderWalk opened = FolderHandle::OpenPath(folder, kFolderToDelete, top);
    const bool held = opened == FolderWalk::kOpenFailed;
    if (held) opened = FolderHandle::OpenPath(folder, kFolderToEmpty, top);
    if (opened == FolderWalk::kMissing) return opened;
    FolderWalk refusal = opened;
    if (opened == FolderWalk::kDone && top.IsLink()) refusal = FolderWalk::kLink;
    else if (opened == FolderWalk::kDone && !top.IsFolder()) refusal = FolderWalk::kNotAFolder;
    if (refusal != FolderWalk::kDone) {
        LogWalkFailure(refusal, folder);
        return refusal;
    }
    const FolderWalk emptied = DeleteBelow(top, folder, how);
    if (emptied != FolderWalk::kDone) return emptied;
    if (held) return FolderWalk::kPartlyDeleted;
    return top.MarkForDeletion() ? FolderWalk::kDone : FolderWalk::kPartlyDeleted;
}
