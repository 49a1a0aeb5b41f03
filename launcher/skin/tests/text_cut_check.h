#pragma once

#include <windows.h>

#include <string>

// Width in pixels of `text` in the font selected into `dc`.
int TextWidth(HDC dc, const std::string& text);

// Checks that `shown` is `original` cut for a line of `lineWidth` pixels: the longest prefix of
// whole characters (in the system code page) narrower than lineWidth - 4 pixels, then "..".
// Returns an empty string when it is, else what is wrong.
std::string CheckCut(HDC dc, const std::string& original, const std::string& shown,
                     int lineWidth);
