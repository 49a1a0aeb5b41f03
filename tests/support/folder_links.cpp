#include "tests/support/folder_links.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>

#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// A junction made the way Windows makes them: a mount-point reparse point on an empty folder.
bool MakeJunction(const std::string& link, const std::string& target) {
    if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
    HANDLE folder = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    struct {
        DWORD tag;
        WORD dataLength, reserved;
        WORD substituteOffset, substituteLength, printOffset, printLength;
        WCHAR names[2 * MAX_PATH + 16];
    } buffer{};
    const std::wstring substitute = L"\\??\\" + fs::path(target).wstring();
    const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    std::memcpy(buffer.names, substitute.c_str(), substituteBytes);
    buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substituteLength = substituteBytes;
    buffer.printOffset = static_cast<WORD>(substituteBytes + sizeof(WCHAR));  // empty print name
    buffer.dataLength = static_cast<WORD>(8 + substituteBytes + 2 * sizeof(WCHAR));
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &buffer,
                                      8 + buffer.dataLength, nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    if (!made) RemoveDirectoryA(link.c_str());
    return made != FALSE;
}

// Under Wine: runs a program of the host (Wine starts them like Windows programs).
void RunOnHost(const char* program, std::string commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return;
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Wine cannot make a junction from Windows code, but it presents a host symbolic link to a
// folder as a directory reparse point, which is what the launcher meets. The host's ln makes it.
bool MakeHostSymbolicLink(const std::string& link, const std::string& target) {
    const std::string hostTarget = UnixNameOf(target);
    const std::string hostParent = UnixNameOf(fs::path(link).parent_path());
    if (hostTarget.empty() || hostParent.empty()) return false;
    RunOnHost("Z:\\bin\\ln", "ln -s \"" + hostTarget + "\" \"" + hostParent + "/" +
                                   fs::path(link).filename().string() + "\"");
    // The handle of a host program may signal before the program has done its work.
    for (int i = 0; i < 100 && !IsLink(link); ++i) Sleep(20);
    return IsLink(link);
}

}  // namespace

bool RunningUnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

bool IsLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeFolderLink(const std::string& link, const std::string& target) {
    return MakeJunction(link, target) || MakeHostSymbolicLink(link, target);
}

// Wine cannot remove a host symbolic link from Windows code either; the host's rm can.
void RemoveLink(const std::string& link) {
    if (RemoveDirectoryA(link.c_str()) || !IsLink(link)) return;
    const std::string hostLink = UnixNameOf(link);
    if (!hostLink.empty()) RunOnHost("Z:\\bin\\rm", "rm \"" + hostLink + "\"");
    for (int i = 0; i < 100 && IsLink(link); ++i) Sleep(20);
}
