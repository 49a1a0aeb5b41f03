#pragma once

#include <windows.h>

// One-call registry access for the game's settings generation ("ForceSetting"). Each call opens
// the key, does its one operation and closes it again. Keys are opened in the 32-bit registry
// view, where the 32-bit game and its installer look, and created (empty) when missing, by the
// read too. Nothing is logged here: the caller decides what a failure means.

// Reads value `name` of `subKey` below `root` into `buffer` (its size in bytes). The value's type
// is not checked, and a stored text without its terminating zero is copied as it is. Returns 1
// when read; 0 when the key cannot be opened, the value is missing or larger than the buffer
// (whose content is then undefined).
int ReadRegistryValue(HKEY root, const char* subKey, const char* name, void* buffer,
                      DWORD bufferSize);

// Writes `text` as a REG_SZ value, its terminating zero included. Returns 1 when written, else 0.
int WriteRegistryString(HKEY root, const char* subKey, const char* name, const char* text);
