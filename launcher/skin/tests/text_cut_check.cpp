/*
 * Checks a label cut to fit a line against the font selected into `dc`. `shown` must be a
 * whole-character prefix of `original` plus "..". The prefix must be narrower than four pixels
 * less than the line width, and one more character must reach that limit. TextWidth measures with
 * GetTextExtentPoint32A. CheckCut returns an empty string, or a message naming the first rule that
 * failed.
 */
#include "launcher/skin/tests/text_cut_check.h"

int TextWidth(HDC dc, const std::string& text) {
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

std::string CheckCut(HDC dc, const std::string& original, const std::string& shown,
                     int lineWidth) {
    // Four pixels are kept free: a lineWidth of 100 gives a limit of 96.
    const int limit = lineWidth - 4;
    if (shown.size() < 2 || shown.compare(shown.size() - 2, 2, "..") != 0)
        return "does not end in \"..\": " + shown;
    const std::string prefix = shown.substr(0, shown.size() - 2);
    if (original.compare(0, prefix.size(), prefix) != 0) return "not a prefix: " + shown;
    // Walk the original by characters: the prefix must end on a character boundary, and the
    // character after it must be the one that reaches the limit.
    size_t boundary = 0;
    while (boundary < prefix.size())
        boundary += IsDBCSLeadByte(static_cast<BYTE>(original[boundary])) ? 2 : 1;
    if (boundary != prefix.size()) return "cut inside a character: " + shown;
    // An empty prefix (the whole text shown as "..") skips this test; only the next check applies
    // to it.
    if (!prefix.empty() && TextWidth(dc, prefix) >= limit)
        return "prefix " + std::to_string(TextWidth(dc, prefix)) + " px is not narrower than " +
               std::to_string(limit);
    const size_t next =
        prefix.size() + (IsDBCSLeadByte(static_cast<BYTE>(original[prefix.size()])) ? 2 : 1);
    // With a limit of 96, a 90 px prefix whose next character makes it 98 px passes, because the
    // prefix was the longest that fit.
    if (TextWidth(dc, original.substr(0, next)) < limit)
        return "one more character would still fit: " + shown;
    return "";
}
