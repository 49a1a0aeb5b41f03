#pragma once

#include <windows.h>

#include <string>

// The registry values the patcher reads and writes, set and read back as the game's installer
// and the publisher would see them (32-bit view, like the patcher).
namespace patch_registry {

inline constexpr char kGameKey[] = "SOFTWARE\\Ostrelle\\Vantorel";
inline constexpr char kPublisherKey[] = "SOFTWARE\\Palvane\\Vantorel";

bool KeyExists(const char* key);
void DeleteKey(const char* key);
void SetText(const char* key, const char* name, const std::string& text);
// The stored bytes, terminator included; empty when the value is missing.
std::string ReadBytes(const char* key, const char* name);

}  // namespace patch_registry
