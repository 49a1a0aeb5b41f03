/*
 * Checks that a status-line text was shortened as expected. CheckCut accepts a shown text only
 * when it is a whole-character prefix of the original followed by "..", the prefix measures
 * narrower than the line width less four pixels, and one more character would reach that limit.
 * TextWidth measures in whatever font is selected into the given device context, so the caller
 * must select the font the line draws with.
 */
#include "src/window/skin/tests/text_cut_check.h"

namespace {

// Returns 2 only when a high surrogate at `at` is followed by a low one; an unpaired surrogate, or
// one at the end, counts as a single unit.
size_t CharacterLength(const std::wstring& text, size_t at) {
    return at + 1 < text.size() && IS_HIGH_SURROGATE(text[at]) && IS_LOW_SURROGATE(text[at + 1])
               ? 2
               : 1;
}

}  // namespace

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

std::string CheckCut(HDC dc, const std::wstring& original, const std::wstring& shown,
                     int lineWidth) {
    const int limit = lineWidth - 4;
    const std::string described = std::to_string(shown.size()) + " units";
    if (shown.size() < 2 || shown.compare(shown.size() - 2, 2, L"..") != 0)
        return "does not end in \"..\": " + described;
    const std::wstring prefix = shown.substr(0, shown.size() - 2);
    if (original.compare(0, prefix.size(), prefix) != 0) return "not a prefix: " + described;
    // Walk the original by characters: the prefix must end on a character boundary, and the
    // character after it must be the one that reaches the limit.
    size_t boundary = 0;
    while (boundary < prefix.size()) boundary += CharacterLength(original, boundary);
    if (boundary != prefix.size()) return "cut inside a surrogate pair: " + described;
    // An empty prefix is not measured, so a text whose first character is already too wide passes
    // this step.
    if (!prefix.empty() && TextWidth(dc, prefix) >= limit)
        return "prefix " + std::to_string(TextWidth(dc, prefix)) + " px is not narrower than " +
               std::to_string(limit);
    const size_t next = prefix.size() + CharacterLength(original, prefix.size());
    // Example: lineWidth 100 gives limit 96; a prefix of 90 px whose next character brings it to
    // 97 px passes, while 95 px would fail.
    if (TextWidth(dc, original.substr(0, next)) < limit)
        return "one more character would still fit: " + described;
    return "";
}
