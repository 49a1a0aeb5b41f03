/*
 * Parses a leading decimal integer leniently: it skips white space, takes an optional sign, adds
 * up digits as an unsigned magnitude that sticks at the type's limit, and stops at the first
 * non-digit. ReadDecimal32 narrows the 64-bit result by clamping it.
 */
#include "src/core/base/lenient_decimal.h"

#include <limits>

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int64_t ReadDecimal64(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && IsSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Accumulated as a magnitude, so that the smallest value is reachable too.
    constexpr uint64_t kLimitPositive = std::numeric_limits<int64_t>::max();
    // A negative number may reach 2^63, one more than the largest positive value, so that
    // INT64_MIN can be read.
    const uint64_t limit = negative ? kLimitPositive + 1 : kLimitPositive;
    uint64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        // If magnitude exceeds (limit - digit) / 10, then magnitude * 10 + digit would pass the
        // limit. Example: "9223372036854775808" reaches 922337203685477580 before its last digit
        // 8, and (limit - 8) / 10 is 922337203685477579, so the result sticks at the limit. Once
        // there, every later digit keeps it.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (!negative) return static_cast<int64_t>(magnitude);
    // 2^63 cannot be negated as an int64_t, so that one magnitude returns the minimum directly.
    return magnitude == kLimitPositive + 1 ? std::numeric_limits<int64_t>::min()
                                           : -static_cast<int64_t>(magnitude);
}

int32_t ReadDecimal32(std::string_view text) {
    const int64_t value = ReadDecimal64(text);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
