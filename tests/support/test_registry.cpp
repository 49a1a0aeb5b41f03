/*
 * Wraps HKEY_LOCAL_MACHINE registry calls, in the 32-bit view by default. OpenedKey holds a handle
 * for one scope and converts to HKEY, so callers test it against null; the writers open their own
 * handles, and only CreateVolatileKey reports a failure.
 */
#include "tests/support/test_registry.h"

namespace test_registry {

OpenedKey::OpenedKey(const char* key, REGSAM view) {
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_SET_VALUE | view, &key_) !=
        ERROR_SUCCESS)
        key_ = nullptr;
}

OpenedKey::~OpenedKey() {
    if (key_ != nullptr) RegCloseKey(key_);
}

// The temporary key is closed again at the end of the expression; only whether it opened counts.
bool KeyExists(const char* key) { return OpenedKey(key) != nullptr; }

// With its subkeys: the launcher keeps its records of run folders below the game's key.
void DeleteKey(const char* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS | kView, &opened) ==
        ERROR_SUCCESS) {
        // Empties the key of its subkeys and values first, then the key itself is deleted by name;
        // on a missing key both calls fail quietly.
        RegDeleteTreeA(opened, nullptr);
        RegCloseKey(opened);
    }
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key, kView, 0);
}

void SetRaw(const char* key, const char* name, DWORD type, const std::string& bytes) {
    HKEY created = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE | kView, nullptr,
                        &created, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(created, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(created);
}

void SetText(const char* key, const char* name, const std::string& text) {
    // The copy carries one extra byte for the terminator, so "ab" is stored as three bytes.
    SetRaw(key, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

bool CreateVolatileKey(const char* key) {
    HKEY created = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_WRITE | kView, nullptr, &created, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(created);
    return true;
}

void DeleteValue(const char* key, const char* name) {
    const OpenedKey opened(key);
    if (opened != nullptr) RegDeleteValueA(opened, name);
}

// Asks for the size first, then reads the whole value, however long it is.
Value Read(const char* key, const char* name, REGSAM view) {
    Value value;
    const OpenedKey opened(key, view);
    if (opened == nullptr ||
        RegQueryValueExA(opened, name, nullptr, &value.type, nullptr, &value.size) != ERROR_SUCCESS)
        return value;
    // The size from the first query sizes the buffer; the second query overwrites it with the
    // length actually read, and a failed read leaves bytes empty with present false.
    value.bytes.resize(value.size);
    value.present = RegQueryValueExA(opened, name, nullptr, &value.type,
                                     reinterpret_cast<BYTE*>(value.bytes.data()),
                                     &value.size) == ERROR_SUCCESS;
    value.bytes.resize(value.present ? value.size : 0);
    return value;
}

std::string ReadBytes(const char* key, const char* name) { return Read(key, name).bytes; }

}  // namespace test_registry
