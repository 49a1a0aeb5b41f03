#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small text rules shared by the folder scan and the commands. Names are ANSI bytes: only the
// letters a-z are upper-cased, as the C runtime does in its default locale.
std::string ToUpperAscii(std::string_view text);

// True for a name of decimal digits only (and for the empty name).
bool IsAllDigits(std::string_view text);

// The numeric value of a digits-only name, wrapping like the 32-bit runtime conversion.
uint32_t DigitsValue(std::string_view text);
