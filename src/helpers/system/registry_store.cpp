/*
 * Each call opens its key through OpenViewKey, does one RegQueryValueExA or RegSetValueExA on it,
 * and turns the status into 1 or 0 or into a RegistryText or RegistryNumber. Reads pass the
 * caller's buffer straight to the query, so its size limits what can be read.
 */
#include "src/helpers/system/registry_store.h"

#include <cstring>

#include "src/core/base/handles_win32.h"

int ReadRegistryValue(HKEY root, const char* subKey, const char* name, void* buffer,
                      DWORD bufferSize) {
    const RegistryKey key = OpenViewKey(root, subKey, KEY_READ);
    if (!key) return 0;
    // A copy, because the query overwrites it with the stored length.
    DWORD size = bufferSize;
    return RegQueryValueExA(key.Get(), name, nullptr, nullptr, static_cast<BYTE*>(buffer),
                            &size) == ERROR_SUCCESS
               ? 1
               : 0;
}

RegistryText ReadRegistryText(HKEY root, const char* subKey, const char* name, char* buffer,
                              DWORD bufferSize) {
    const RegistryKey key = OpenViewKey(root, subKey, KEY_READ);
    // An empty buffer is refused here, since the checks below read buffer[bufferSize - 1].
    if (!key || bufferSize == 0) return RegistryText::Missing;
    DWORD type = REG_NONE;
    DWORD size = bufferSize;
    const LONG status = RegQueryValueExA(key.Get(), name, nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    // ERROR_MORE_DATA still reports the type, which tells a long text from a long value of another
    // type.
    if (status == ERROR_MORE_DATA) return type == REG_SZ ? RegistryText::TooLong
                                                         : RegistryText::NotText;
    if (status != ERROR_SUCCESS) return RegistryText::Missing;
    if (type != REG_SZ) return RegistryText::NotText;
    // A text stored without its terminator gets one, if there is room for it.
    if (size < bufferSize) buffer[size] = '\0';
    else if (buffer[bufferSize - 1] != '\0') return RegistryText::TooLong;
    // With bufferSize 8, a stored "abc" without its terminator comes back with size 3 and becomes
    // "abc\0"; eight stored bytes ending in a non-zero byte fill the buffer and give TooLong.
    return RegistryText::Read;
}

int WriteRegistryString(HKEY root, const char* subKey, const char* name, const char* text) {
    const RegistryKey key = OpenViewKey(root, subKey, KEY_WRITE);
    if (!key) return 0;
    // The length counts the terminating zero.
    return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS
               ? 1
               : 0;
}

RegistryNumber ReadRegistryNumber(HKEY root, const char* subKey, const char* name, DWORD* number) {
    const RegistryKey key = OpenViewKey(root, subKey, KEY_READ);
    if (!key) return RegistryNumber::Missing;
    DWORD type = REG_NONE;
    DWORD value = 0;
    // Four bytes: a longer stored value fails with ERROR_MORE_DATA and a shorter one fails the
    // size check, so both give NotNumber.
    DWORD size = sizeof value;
    const LONG status = RegQueryValueExA(key.Get(), name, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
    // Only an absent value is Missing; any other failed query is NotNumber.
    if (status == ERROR_FILE_NOT_FOUND) return RegistryNumber::Missing;
    // A REG_DWORD of another length than four bytes is possible too: anyone may write one.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return RegistryNumber::NotNumber;
    *number = value;
    return RegistryNumber::Read;
}

int WriteRegistryNumber(HKEY root, const char* subKey, const char* name, DWORD number) {
    const RegistryKey key = OpenViewKey(root, subKey, KEY_WRITE);
    if (!key) return 0;
    return RegSetValueExA(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number) == ERROR_SUCCESS
               ? 1
               : 0;
}
