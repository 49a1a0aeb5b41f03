#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The pixels of `area` of what `dc` shows, top row first, as 0x00BBGGRR.
std::vector<COLORREF> PixelsOf(HDC dc, const RECT& area);

// Writes `pixels` (width x height, top row first) as a 24-bit BMP file, for a test's artefacts.
bool WriteBitmapFile(const std::string& path, int width, int height,
                     const std::vector<COLORREF>& pixels);
