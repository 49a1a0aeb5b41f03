#pragma once

#include <windows.h>

#include <string>

// Keys and values of the prefix's real registry below HKEY_LOCAL_MACHINE, set and read back as the
// game, its installer and the publisher see them. The product is 32-bit, so its keys lie in the
// 32-bit view; this x86_64 test build must name that view to meet them.
namespace test_registry {

inline constexpr REGSAM kView = KEY_WOW64_32KEY;

// A key opened for as long as the object lives; null when it could not be opened.
class OpenedKey {
public:
    OpenedKey(const char* key, REGSAM view = kView);
    ~OpenedKey();
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    operator HKEY() const { return key_; }

private:
    HKEY key_ = nullptr;
};

struct Value {
    bool present = false;
    DWORD type = 0;
    DWORD size = 0;     // in bytes, as stored
    std::string bytes;  // as stored, terminator included
};

bool KeyExists(const char* key);
void DeleteKey(const char* key);
// Stores `text` as REG_SZ with its terminator, creating the key when it is missing.
void SetText(const char* key, const char* name, const std::string& text);
// Stores `bytes` as they are as a value of `type`: the forms the launcher never writes.
void SetRaw(const char* key, const char* name, DWORD type, const std::string& bytes);
// Creates `key` volatile. Below it no lasting key can be created, the way a key the launcher may
// not write refuses it on Windows (Wine keeps no access rights). False when it could not be made.
bool CreateVolatileKey(const char* key);
void DeleteValue(const char* key, const char* name);
Value Read(const char* key, const char* name, REGSAM view = kView);
// The stored bytes, terminator included; empty when the value is missing.
std::string ReadBytes(const char* key, const char* name);

}  // namespace test_registry
