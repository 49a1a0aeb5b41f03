/*
 * Reads a rectangle of a DC's pixels into a list, top row first, and writes such a list out as an
 * uncompressed 24-bit BMP. The two share that row order, so a test can pass what PixelsOf read
 * straight to WriteBitmapFile to save what it drew.
 */
#include "src/window/skin/tests/bitmap_file.h"

#include <cstdio>

std::vector<COLORREF> PixelsOf(HDC dc, const RECT& area) {
    std::vector<COLORREF> pixels;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) pixels.push_back(GetPixel(dc, x, y));
    return pixels;
}

bool WriteBitmapFile(const std::string& path, int width, int height,
                     const std::vector<COLORREF>& pixels) {
    // A count that does not match width times height writes nothing; 0 x 0 with no pixels passes
    // and gives a file with a header and no rows.
    if (pixels.size() != static_cast<size_t>(width) * height) return false;
    // Each row is padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const int stride = (width * 3 + 3) & ~3;
    // Zero-filled, so the padding bytes are written as zeros.
    std::string rows(static_cast<size_t>(stride) * height, '\0');
    for (int y = 0; y < height; ++y) {
        // A BMP keeps its bottom row first.
        char* row = &rows[static_cast<size_t>(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixels[static_cast<size_t>(y) * width + x];
            row[x * 3] = static_cast<char>(GetBValue(c));
            row[x * 3 + 1] = static_cast<char>(GetGValue(c));
            row[x * 3 + 2] = static_cast<char>(GetRValue(c));
        }
    }
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(rows.size());
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    // The writes stop at the first one that fails, but the file is still closed; a failed write or
    // a failed close returns false.
    const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                         std::fwrite(&info, sizeof info, 1, out) == 1 &&
                         std::fwrite(rows.data(), rows.size(), 1, out) == 1;
    return std::fclose(out) == 0 && written;
}
