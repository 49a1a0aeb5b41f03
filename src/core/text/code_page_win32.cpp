#include <windows.h>

#include "src/core/text/code_page.h"

namespace {

// The lower-case form of one single-byte character of the ANSI code page, or the byte itself
// when the code page has none that is again a single byte (so folding never changes a length).
unsigned char FoldSingleByte(unsigned char byte) {
    const char in = static_cast<char>(byte);
    wchar_t wide = 0;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) != 1) return byte;
    wchar_t lower = 0;
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, &wide, 1, &lower, 1) != 1) return byte;
    char out[2] = {};
    BOOL usedDefault = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &lower, 1, out, sizeof out, nullptr,
                            &usedDefault);
    if (length != 1 || usedDefault) return byte;
    return static_cast<unsigned char>(out[0]);
}

// The digit of a single byte that the ANSI code page has as a superscript digit, or 0.
unsigned char SuperscriptDigit(unsigned char byte) {
    const char in = static_cast<char>(byte);
    wchar_t wide = 0;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) != 1) return 0;
    switch (wide) {
    case L'\u00B9': return '1';
    case L'\u00B2': return '2';
    case L'\u00B3': return '3';
    default: return 0;
    }
}

CodePageTable BuildAnsiCodePage() {
    CodePageTable table = AsciiCodePage();
    table.number = GetACP();
    for (int byte = 0x80; byte < 256; ++byte) {
        const auto value = static_cast<BYTE>(byte);
        table.lead[byte] = IsDBCSLeadByteEx(table.number, value) ? 1 : 0;
        if (table.lead[byte] == 0) table.fold[byte] = FoldSingleByte(value);
        if (table.lead[byte] == 0) table.superscriptDigit[byte] = SuperscriptDigit(value);
    }
    // The one double-byte code page whose folds are known to the core (checked against the
    // system's comparison by the Japanese tests).
    if (table.number == 932) table.doubleFold = ShiftJisDoubleFold();
    return table;
}

}  // namespace

const CodePageTable& CurrentCodePage() {
    // The ANSI code page is fixed for the life of a process, so one table serves every thread.
    static const CodePageTable table = BuildAnsiCodePage();
    return table;
}

// The names of a Windows program are the system's: it walks them in the ANSI code page only.
bool ChooseCodePage(unsigned number) { return number == CurrentCodePage().number; }
