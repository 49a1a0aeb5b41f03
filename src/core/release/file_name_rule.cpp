#include "src/core/release/file_name_rule.h"

#include <string_view>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters that no name may hold, whatever their place.
bool IsForbidden(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == ':' || c == '*' || c == '?';
}

// Length of the character at `at`, or 0 for a forbidden or broken one.
size_t AllowedCharacterLength(std::string_view text, size_t at, const CodePageTable& table) {
    const size_t length = WholeCharacterLength(text, at, table);
    return length == 1 && IsForbidden(static_cast<unsigned char>(text[at])) ? 0 : length;
}

// Checks the characters of the text one by one. Returns false on a forbidden or broken one.
bool HasOnlyAllowedCharacters(std::string_view text, const CodePageTable& table) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = AllowedCharacterLength(text, at, table);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

bool IsEmptyOrDots(std::string_view component) {
    return component.find_first_not_of(". ") == std::string_view::npos;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool IsWord(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (UpperAscii(text[i]) != upper[i]) return false;
    return true;
}

// Windows opens a name whose part before the first dot, less trailing spaces, is a device name
// as that device, in any folder and whatever follows the dot ("aux.txt", "con .dat"). A "." byte
// is never the second byte of a double-byte character.
bool IsDeviceName(std::string_view component, const CodePageTable& table) {
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    if (stem.size() == 3) {
        return IsWord(stem, "CON") || IsWord(stem, "PRN") || IsWord(stem, "AUX") ||
               IsWord(stem, "NUL");
    }
    if (stem.size() != 4 || !(IsWord(stem.substr(0, 3), "COM") || IsWord(stem.substr(0, 3), "LPT")))
        return false;
    const auto digit = static_cast<unsigned char>(stem[3]);
    return (digit >= '1' && digit <= '9') || table.superscriptDigit[digit] != 0;
}

// A file or folder name that Windows would not open as written: empty or only dots and spaces
// (a step up such as ".."), ending in a dot or a space (dropped when the file is opened, so the
// name would be another one), or a device.
bool IsRefusedComponent(std::string_view component, const CodePageTable& table) {
    return IsEmptyOrDots(component) || component.back() == '.' || component.back() == ' ' ||
           IsDeviceName(component, table);
}

}  // namespace

bool IsSafeFileListName(const char* name, const CodePageTable& table) {
    const std::string_view text(name);
    if (text.size() <= 2 + kCabinetExtensionLength) return false;
    if (text[0] != '.' || !IsSeparator(text[1])) return false;
    // One walk, character by character (the second byte of a double-byte character is never a
    // separator), checks the name as it stands and, at the cut, the installed file's name.
    const size_t cut = text.size() - kCabinetExtensionLength;
    size_t componentStart = 2;
    size_t installedLastStart = std::string_view::npos;
    for (size_t at = 2; at <= text.size();) {
        if (at == cut) installedLastStart = componentStart;
        if (at == text.size() || IsSeparator(text[at])) {
            if (IsRefusedComponent(text.substr(componentStart, at - componentStart), table))
                return false;
            componentStart = ++at;
            continue;
        }
        const size_t length = AllowedCharacterLength(text, at, table);
        if (length == 0) return false;
        at += length;
    }
    // Never reached the cut: it would split a double-byte character.
    if (installedLastStart == std::string_view::npos) return false;
    return !IsRefusedComponent(text.substr(installedLastStart, cut - installedLastStart), table);
}

bool IsSafeComponentName(const char* name, const CodePageTable& table) {
    const std::string_view text(name);
    if (!HasOnlyAllowedCharacters(text, table)) return false;
    if (IsRefusedComponent(text, table)) return false;
    for (size_t at = 0; at < text.size(); ++at) {
        if (table.lead[static_cast<unsigned char>(text[at])] != 0) {
            ++at;
        } else if (IsSeparator(text[at])) {
            return false;
        }
    }
    return true;
}

bool IsSafeRelativeName(const char* name, const CodePageTable& table) {
    const std::string_view text(name);
    if (!HasOnlyAllowedCharacters(text, table)) return false;
    size_t componentStart = 0;
    for (size_t at = 0; at <= text.size();) {
        if (at == text.size() || IsSeparator(text[at])) {
            if (IsRefusedComponent(text.substr(componentStart, at - componentStart), table))
                return false;
            componentStart = ++at;
            continue;
        }
        at += table.lead[static_cast<unsigned char>(text[at])] != 0 ? 2 : 1;
    }
    return true;
}
