/*
 * Maps paths between host and program: HostPath turns an absolute host path into a Z: drive path
 * on Windows builds and leaves it unchanged elsewhere, SourcePath and BuildPath join a name onto
 * the configured folder through it, and UnixNameOf asks Wine for the reverse.
 */
#include "tests/support/test_paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

std::string HostPath(const std::string& hostPath) {
#ifdef _WIN32
    // For example "/work/build/x.exe" becomes "Z:\work\build\x.exe"; relative or empty paths pass
    // through unchanged.
    if (hostPath.empty() || hostPath[0] != '/') return hostPath;
    std::string path = "Z:" + hostPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
#else
    return hostPath;
#endif
}

std::string SourcePath(const std::string& relative) {
    return HostPath(std::string(VEX_SOURCE_DIR) + "/" + relative);
}

std::string BuildPath(const std::string& relative) {
    return HostPath(std::string(VEX_BUILD_DIR) + "/" + relative);
}

#ifdef _WIN32
std::string UnixNameOf(const std::filesystem::path& path) {
    using UnixName = char*(CDECL*)(const WCHAR*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return {};
    char* name = unixName(path.wstring().c_str());
    if (name == nullptr) return {};
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}
#endif
