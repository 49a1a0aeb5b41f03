#include "launcher/update/file_name_rule.h"

#include <string_view>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters that no name may hold, whatever their place.
bool IsForbidden(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == ':' || c == '*' || c == '?';
}

// Every double-byte code page of Windows puts its second bytes at 0x40 or above, so a lead byte
// followed by anything lower (a dot, a separator, the end of the text) is not a character, and
// how the system would read it is unclear: refuse it.
bool IsSecondByte(unsigned char c) { return c >= 0x40 && c != 0x7F; }

// Checks the characters of the text one by one. Returns false on a forbidden or broken one.
bool HasOnlyAllowedCharacters(std::string_view text, const CodePageTable& table) {
    for (size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (table.lead[c] != 0) {
            if (at + 1 >= text.size() || !IsSecondByte(static_cast<unsigned char>(text[at + 1]))) {
                return false;
            }
            ++at;
        } else if (IsForbidden(c)) {
            return false;
        }
    }
    return true;
}

bool IsEmptyOrDots(std::string_view component) {
    return component.find_first_not_of(". ") == std::string_view::npos;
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
            if (IsEmptyOrDots(text.substr(componentStart, at - componentStart))) return false;
            componentStart = ++at;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[at]);
        if (table.lead[c] != 0) {
            if (at + 1 >= text.size() || !IsSecondByte(static_cast<unsigned char>(text[at + 1]))) {
                return false;
            }
            at += 2;
        } else if (IsForbidden(c)) {
            return false;
        } else {
            ++at;
        }
    }
    // Never reached the cut: it would split a double-byte character.
    if (installedLastStart == std::string_view::npos) return false;
    return !IsEmptyOrDots(text.substr(installedLastStart, cut - installedLastStart));
}

bool IsSafeComponentName(const char* name, const CodePageTable& table) {
    const std::string_view text(name);
    if (!HasOnlyAllowedCharacters(text, table)) return false;
    if (IsEmptyOrDots(text)) return false;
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
            if (IsEmptyOrDots(text.substr(componentStart, at - componentStart))) return false;
            componentStart = ++at;
            continue;
        }
        at += table.lead[static_cast<unsigned char>(text[at])] != 0 ? 2 : 1;
    }
    return true;
}
