/*
 * Byte-by-byte name helpers: ASCII upper-casing, a digits-only test and a digit string's value,
 * none of them consulting the locale.
 */
#include "launcher/rez/rez_names.h"

std::string ToUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool IsAllDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

uint32_t DigitsValue(std::string_view text) {
    uint32_t value = 0;
    // Wraps modulo 2^32: "4294967296" gives 0.
    for (char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
    return value;
}
