#include "src/core/release/name_compare.h"

namespace {

// Compares the characters at the two cursors and moves both past them. Returns false when they
// differ.
bool MatchCharacter(const char*& a, const char*& b, const CodePageTable& table) {
    const int length = CharacterLength(a, table);
    if (length != CharacterLength(b, table)) return false;
    if (length == 2) {
        if (FoldedDoubleByte(a, table) != FoldedDoubleByte(b, table)) return false;
    } else if (table.fold[static_cast<unsigned char>(*a)] !=
               table.fold[static_cast<unsigned char>(*b)]) {
        return false;
    }
    a += length;
    b += length;
    return true;
}

}  // namespace

bool EqualsIgnoringCase(const char* a, const char* b, const CodePageTable& table) {
    while (*a != '\0' || *b != '\0') {
        if (!MatchCharacter(a, b, table)) return false;
    }
    return true;
}

bool StartsWithIgnoringCase(const char* text, const char* prefix, const CodePageTable& table) {
    while (*prefix != '\0') {
        if (!MatchCharacter(text, prefix, table)) return false;
    }
    return true;
}

uint64_t HashIgnoringCase(const char* text, const CodePageTable& table) {
    // FNV-1a over the folded characters. Without a table of two-byte folds the system may take
    // two different codes as one character, so every two-byte character hashes alike there.
    uint64_t hash = 14695981039346656037ull;
    constexpr uint64_t kPrime = 1099511628211ull;
    constexpr unsigned kAnyDoubleByte = 0xFFFF;
    while (*text != '\0') {
        const int length = CharacterLength(text, table);
        if (length == 2) {
            const unsigned code =
                table.doubleFold != nullptr ? FoldedDoubleByte(text, table) : kAnyDoubleByte;
            hash = (hash ^ (code >> 8)) * kPrime;
            hash = (hash ^ (code & 0xFF)) * kPrime;
        } else {
            hash = (hash ^ table.fold[static_cast<unsigned char>(*text)]) * kPrime;
        }
        text += length;
    }
    // FNV's low bits depend on the low bits of the input only; the index picks slots by them.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}
