#pragma once

#include <cstdint>
#include <string_view>

// Decimal numbers of the version document (COUNT, stamps, CURR, FULLUPDATE, FORCESETTING) are
// read leniently: leading white space, an optional sign, then digits up to the first character
// that is not one. No digits read as 0, so an absent key's "0" and a word both give 0. A number
// beyond the type's range stops at its largest (or smallest) value.
int64_t ReadDecimal64(std::string_view text);
int32_t ReadDecimal32(std::string_view text);
