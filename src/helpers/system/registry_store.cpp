#include "src/helpers/system/registry_store.h"

#include <cstring>

#include "src/core/base/handles_win32.h"

int ReadRegistryValue(HKEY root, const char* subKey, const char* name, void* buffer,
                      DWORD bufferSize) {
    const RegistryKey key = OpenViewKey(root, subKey, KEY_READ);
    if (!key) return 0;
    DWORD size = bufferSize;
    return RegQueryValueExA(key.Get(), name, nullptr, nullptr, static_cast<BYTE*>(buffer),
                            &size) == ERROR_SUCCESS
               ? 1
               : 0;
}

int WriteRegistryString(HKEY root, const char* subKey, const char* name, const char* text) {
    const RegistryKey key = OpenViewKey(root, subKey, KEY_WRITE);
    if (!key) return 0;
    return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS
               ? 1
               : 0;
}
