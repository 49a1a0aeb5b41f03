#pragma once

#include <windows.h>

#include <string>

// Width in pixels of `text` in the font selected into `dc`.
int TextWidth(HDC dc, const std::wstring& text);

// Checks that `shown` is `original` cut for a line of `lineWidth` pixels: the longest prefix of
// whole characters (a surrogate pair is one) narrower than lineWidth - 4 pixels, then "..".
// Returns an empty string when it is, else what is wrong.
std::string CheckCut(HDC dc, const std::wstring& original, const std::wstring& shown,
                     int lineWidth);
