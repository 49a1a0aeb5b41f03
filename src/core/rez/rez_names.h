#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "src/core/text/code_page.h"

// The text rules of the rez code for names and paths. They are bytes in the code page that
// CurrentCodePage() walks (the ANSI code page on Windows, what vexrez chose on POSIX); in a
// double-byte code page the second byte of a character may be "\" or look like an ASCII letter,
// so every rule here steps over whole characters and never looks inside one.

// Only the ASCII letters a-z outside double-byte characters are upper-cased, as the C runtime
// does in its default locale.
std::string ToUpperAscii(std::string_view text, const CodePageTable& table = CurrentCodePage());

// Equal but for the letter case of ASCII letters outside double-byte characters (the C runtime's
// case-insensitive comparison, character by character).
bool EqualIgnoringCase(std::string_view a, std::string_view b,
                       const CodePageTable& table = CurrentCodePage());

// Splits a file name the way the C runtime does: the extension is the last "." and what follows
// it ("a.b.txt" gives "a.b" and ".txt"), the base name the rest.
void SplitFileName(std::string_view fileName, std::string& baseName, std::string& extension,
                   const CodePageTable& table = CurrentCodePage());

// What a file becomes when it is packed: the resource's name, the file's base name (with an
// extension of more than 4 characters kept in it), upper-cased unless `keepCase`; and the type
// text, the extension's characters upper-cased (empty when there is none or it is too long).
struct PackedFileName {
    std::string name;
    std::string typeText;
    bool longExtension = false;  // the extension stayed in the name
};
PackedFileName PackedNameOfFile(std::string_view fileName, bool keepCase,
                                const CodePageTable& table = CurrentCodePage());

// Where the last "\" or "/" of a path stands, or npos. A second byte is never one.
size_t LastSeparator(std::string_view path, const CodePageTable& table = CurrentCodePage());

// The path with a "\" appended unless its last character already is one.
std::string WithBackslash(std::string_view path, const CodePageTable& table = CurrentCodePage());

// Whether a name read from an archive may become a file or folder below the target folder: no
// "\", "/" or ":" (which could step out of it or name a drive or stream), no name of dots and
// spaces only (Windows trims trailing dots and spaces and would make ".. " a ".."), and only
// whole characters. The empty name is a legal directory name and stays in the folder.
bool IsSafeArchiveName(std::string_view name, const CodePageTable& table = CurrentCodePage());

// True for a name of decimal digits only (and for the empty name).
bool IsAllDigits(std::string_view text);

// The numeric value of a digits-only name, wrapping like the 32-bit runtime conversion.
uint32_t DigitsValue(std::string_view text);
