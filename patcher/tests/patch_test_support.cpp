/*
 * Test helpers for the patcher. Registry access goes through the 32-bit view of
 * HKEY_LOCAL_MACHINE. StrayFiles notes which patched files are absent from the given folders when
 * it is built, reports those that have appeared since, and deletes them when destroyed.
 */
#include "patcher/tests/patch_test_support.h"

namespace patch_registry {

namespace {
constexpr REGSAM kView = KEY_WOW64_32KEY;
}

bool KeyExists(const char* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | kView, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

void DeleteKey(const char* key) { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key, kView, 0); }

void SetText(const char* key, const char* name, const std::string& text) {
    HKEY created = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE | kView, nullptr, &created,
                    nullptr);
    // The size counts the terminating zero, which ReadBytes then returns with the text.
    RegSetValueExA(created, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(created);
}

std::string ReadBytes(const char* key, const char* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | kView, &opened) != ERROR_SUCCESS)
        return {};
    // A value over 1024 bytes fails the query and reads back empty, like a missing value.
    char data[1024];
    DWORD size = sizeof data;
    std::string bytes;
    if (RegQueryValueExA(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS)
        bytes.assign(data, size);
    RegCloseKey(opened);
    return bytes;
}

}  // namespace patch_registry

StrayFiles::StrayFiles(std::vector<std::filesystem::path> folders) {
    for (const auto& folder : folders) {
        for (const char* name : kPatchedFiles) {
            // Only files missing now are watched, so files already there are never reported or
            // deleted.
            if (!std::filesystem::exists(folder / name)) watched_.push_back(folder / name);
        }
    }
}

StrayFiles::~StrayFiles() {
    std::error_code ignored;
    // Removal errors are ignored, so a file that never appeared does not stop the cleanup.
    for (const auto& file : watched_) std::filesystem::remove(file, ignored);
}

std::vector<std::string> StrayFiles::Added() const {
    std::vector<std::string> added;
    for (const auto& file : watched_) {
        if (std::filesystem::exists(file)) added.push_back(file.string());
    }
    return added;
}
