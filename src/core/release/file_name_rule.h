#pragma once

#include <cstddef>

#include "src/core/text/code_page.h"

// A file-list name ends with the extension that the download host's cabinet adds to the
// installed file's name (".cab"): the installed file is the name less these characters.
inline constexpr size_t kCabinetExtensionLength = 4;

// The names of a downloaded file list become paths: the game folder joined with the name from
// its second character, the temporary folder and the download path joined with it from its third,
// and the installed file is the name without its last four characters (the cabinet's extension).
// A hostile download host must not be able to reach outside those folders with them, so every
// name is checked here before anything uses it.
//
// A file-list name is safe when it
//   - begins with "." and a separator ("\" or "/") and is longer than those two characters plus
//     the four of the cabinet's extension;
//   - holds no control character, no ":" (drives, streams) and no wildcard ("*", "?");
//   - has, both as it stands and without its last four characters, no empty folder or file name
//     and none made only of dots and spaces after the leading "." (Windows reads "..", "...",
//     ". ." alike as a step up);
//   - has no folder or file name that ends in a dot or a space (Windows drops them, so another
//     file would be opened) or that Windows opens as a device: CON, PRN, AUX, NUL, COM1 to COM9
//     and LPT1 to LPT9 (with the code page's superscript digits too) before the first dot, in any
//     case and any folder ("aux.txt", "Sound\con.wav");
//   - holds only whole characters of the code page (no lead byte without its second byte).
bool IsSafeFileListName(const char* name, const CodePageTable& table);
inline bool IsSafeFileListName(const char* name) {
    return IsSafeFileListName(name, CurrentCodePage());
}

// A single file or folder name that is joined to a folder, such as the base name of a REZ
// section that names the archive "game\<base>.rez": safe under the rules above, non-empty, and
// without any separator.
bool IsSafeComponentName(const char* name, const CodePageTable& table);
inline bool IsSafeComponentName(const char* name) {
    return IsSafeComponentName(name, CurrentCodePage());
}

// A relative path that is joined to a folder as it stands, such as an entry name of a downloaded
// cabinet ("a\b\c.txt"): one or more names separated by "\" or "/", each of them safe as a
// component above. So no leading separator (a root), no drive, no empty name (a doubled or
// trailing separator, a "\\server" start) and no step up such as "..".
bool IsSafeRelativeName(const char* name, const CodePageTable& table);
inline bool IsSafeRelativeName(const char* name) {
    return IsSafeRelativeName(name, CurrentCodePage());
}
