/*
 * Applies the name and path rules to code-page bytes. Every scan advances by CharacterLengthAt,
 * which reads the table's lead-byte flags, so a dot, separator or letter is recognised only at the
 * start of a character. PackedNameOfFile builds on SplitFileName and ToUpperAscii to turn a file
 * name into a resource name and type text. IsSafeArchiveName checks character lengths through
 * WholeCharacterLength.
 */
#include "src/core/rez/rez_names.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Length of the character at `at` (1 or 2); a lead byte at the end counts as one.
size_t CharacterLengthAt(std::string_view text, size_t at, const CodePageTable& table) {
    // A lead byte in the last position counts as one byte. For "A" followed by a lead byte, index
    // 2 is past the end, so the length is 1 and no scan reads beyond the text.
    return table.lead[static_cast<unsigned char>(text[at])] != 0 && at + 1 < text.size() ? 2 : 1;
}

// Where the last character of a non-empty text starts.
size_t LastCharacter(std::string_view text, const CodePageTable& table) {
    size_t last = 0;
    // For empty text this returns 0, so callers check for emptiness first, as WithBackslash does.
    for (size_t at = 0; at < text.size(); at += CharacterLengthAt(text, at, table)) last = at;
    return last;
}

}  // namespace

std::string ToUpperAscii(std::string_view text, const CodePageTable& table) {
    std::string upper(text);
    // Only the first byte of each character is folded, so a trail byte that looks like "a" is left
    // as it is.
    for (size_t at = 0; at < upper.size(); at += CharacterLengthAt(upper, at, table)) {
        upper[at] = UpperAscii(upper[at]);  // a lead byte is no letter
    }
    return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b, const CodePageTable& table) {
    if (a.size() != b.size()) return false;
    for (size_t at = 0; at < a.size();) {
        const size_t length = CharacterLengthAt(a, at, table);
        // Two-byte characters match byte for byte; a lead byte only matches itself, so `b` has
        // a character of the same length here.
        if (length == 2 ? a.compare(at, 2, b, at, 2) != 0 : UpperAscii(a[at]) != UpperAscii(b[at]))
            return false;
        at += length;
    }
    return true;
}

void SplitFileName(std::string_view fileName, std::string& baseName, std::string& extension,
                   const CodePageTable& table) {
    size_t dot = std::string_view::npos;
    for (size_t at = 0; at < fileName.size(); at += CharacterLengthAt(fileName, at, table)) {
        // The last dot wins: "a.b.txt" gives dot 3. ".cfg" gives an empty base name, and "name."
        // gives an extension of only ".".
        if (fileName[at] == '.') dot = at;
    }
    baseName = fileName.substr(0, dot);
    extension = dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot));
}

size_t LastSeparator(std::string_view path, const CodePageTable& table) {
    size_t last = std::string_view::npos;
    for (size_t at = 0; at < path.size(); at += CharacterLengthAt(path, at, table)) {
        if (IsSeparator(path[at])) last = at;
    }
    return last;
}

std::string WithBackslash(std::string_view path, const CodePageTable& table) {
    std::string folder(path);
    // "data" becomes "data\" and an empty path becomes "\"; the emptiness test keeps LastCharacter
    // off empty text.
    if (folder.empty() || folder[LastCharacter(folder, table)] != '\\') folder += '\\';
    return folder;
}

bool IsSafeArchiveName(std::string_view name, const CodePageTable& table) {
    for (size_t at = 0; at < name.size();) {
        const size_t length = WholeCharacterLength(name, at, table);
        const bool stepsOut = length == 1 && (IsSeparator(name[at]) || name[at] == ':');
        // A zero length from WholeCharacterLength, or a one-byte separator or colon, makes the
        // name unsafe. A colon inside a two-byte character does not.
        if (length == 0 || stepsOut) return false;
        at += length;
    }
    // ".." and ". ." are refused, while "a." and the empty name pass.
    return name.empty() || name.find_first_not_of(". ") != std::string_view::npos;
}

bool IsAllDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

uint32_t DigitsValue(std::string_view text) {
    uint32_t value = 0;
    // Callers check IsAllDigits first. The sum wraps modulo 2^32: "4294967296" gives 0.
    for (char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
    return value;
}

PackedFileName PackedNameOfFile(std::string_view fileName, bool keepCase,
                                const CodePageTable& table) {
    // An extension longer than this (dot included) cannot be a type code.
    constexpr size_t kLongestExtension = 5;
    PackedFileName packed;
    std::string extension;
    SplitFileName(fileName, packed.name, extension, table);
    // The dot counts, so ".abcd" gives the type "ABCD" and ".abcde" stays in the name.
    if (extension.size() > kLongestExtension) {
        packed.name += extension;
        packed.longExtension = true;
    } else if (extension.size() >= 2) {
        packed.typeText = ToUpperAscii(extension.substr(1), table);
    }
    // A long extension appended above is upper-cased with the rest of the name.
    if (!keepCase) packed.name = ToUpperAscii(packed.name, table);
    return packed;
}
