#pragma once

#include <windows.h>

// One-call registry access for the game's settings generation ("ForceSetting"), the release
// sequences a keyed launcher accepted ("GameSequence", "LauncherSequence") and the player's own
// speed limit ("SpeedLimit", below HKEY_CURRENT_USER). Each call opens
// the key, does its one operation and closes it again. Keys are opened in the 32-bit registry
// view, where the 32-bit game and its installer look, and created (empty) when missing, by the
// read too. Nothing is logged here: the caller decides what a failure means.

// Reads value `name` of `subKey` below `root` into `buffer` (its size in bytes). The value's type
// is not checked, and a stored text without its terminating zero is copied as it is. Returns 1
// when read; 0 when the key cannot be opened, the value is missing or larger than the buffer
// (whose content is then undefined).
int ReadRegistryValue(HKEY root, const char* subKey, const char* name, void* buffer,
                      DWORD bufferSize);

// What ReadRegistryText found.
enum class RegistryText {
    Read,      // a REG_SZ value that fits, now in the buffer with its terminator
    Missing,   // no such value, or the key can be neither opened nor created
    NotText,   // a value of another type
    TooLong,   // a text of `bufferSize` characters or more (the buffer is then undefined)
};

// Reads value `name` of `subKey` below `root` as a text: only a REG_SZ value is one. A stored
// text without its terminating zero is read as if it had one.
RegistryText ReadRegistryText(HKEY root, const char* subKey, const char* name, char* buffer,
                              DWORD bufferSize);

// Writes `text` as a REG_SZ value, its terminating zero included. Returns 1 when written, else 0.
int WriteRegistryString(HKEY root, const char* subKey, const char* name, const char* text);

// What ReadRegistryNumber found.
enum class RegistryNumber {
    Read,       // a REG_DWORD value of four bytes, now in `*number`
    Missing,    // no such value, or the key can be neither opened nor created
    NotNumber,  // a value of another type or size
};

// Reads value `name` of `subKey` below `root` as a number: only a REG_DWORD of four bytes is one.
RegistryNumber ReadRegistryNumber(HKEY root, const char* subKey, const char* name, DWORD* number);

// Writes `number` as a REG_DWORD value. Returns 1 when written, else 0.
int WriteRegistryNumber(HKEY root, const char* subKey, const char* name, DWORD number);
