/*
 * Wraps single registry values: each call opens its key through OpenKey, does one query or set,
 * and returns 1 on success or 0 on any failure.
 */
#include "launcher/net/registry_store.h"

#include <cstring>

#include "launcher/protocol/win32_handles.h"

namespace {

bool OpenKey(HKEY root, const char* subKey, REGSAM access, RegistryKey& key) {
    // RegCreateKeyExA also creates a key that is missing, so even a read can leave an empty key
    // behind.
    return RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           access | kRegistryView, nullptr, key.Receive(),
                           nullptr) == ERROR_SUCCESS;
}

}  // namespace

int ReadRegistryValue(HKEY root, const char* subKey, const char* name, void* buffer,
                      DWORD bufferSize) {
    RegistryKey key;
    if (!OpenKey(root, subKey, KEY_READ, key)) return 0;
    // The query writes the value's real length back into size; a value longer than the buffer
    // fails and yields 0.
    DWORD size = bufferSize;
    return RegQueryValueExA(key.Get(), name, nullptr, nullptr, static_cast<BYTE*>(buffer),
                            &size) == ERROR_SUCCESS
               ? 1
               : 0;
}

int WriteRegistryString(HKEY root, const char* subKey, const char* name, const char* text) {
    RegistryKey key;
    if (!OpenKey(root, subKey, KEY_WRITE, key)) return 0;
    // The length counts the terminating NUL, which REG_SZ data includes.
    return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS
               ? 1
               : 0;
}
