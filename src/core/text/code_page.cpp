#include "src/core/text/code_page.h"

namespace {

// Every double-byte code page of Windows puts its second bytes at 0x40 or above (and never DEL).
bool IsSecondByte(unsigned char c) { return c >= 0x40 && c != 0x7F; }

}  // namespace

CodePageTable AsciiCodePage() {
    CodePageTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        table.fold[byte] = static_cast<unsigned char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
    }
    return table;
}

CodePageTable ShiftJisCodePage() {
    CodePageTable table = AsciiCodePage();
    table.number = 932;
    for (int byte = 0x81; byte <= 0x9F; ++byte) table.lead[byte] = 1;
    for (int byte = 0xE0; byte <= 0xFC; ++byte) table.lead[byte] = 1;
    return table;
}

size_t WholeCharacterLength(std::string_view text, size_t at, const CodePageTable& table) {
    if (table.lead[static_cast<unsigned char>(text[at])] == 0) return 1;
    if (at + 1 >= text.size() || !IsSecondByte(static_cast<unsigned char>(text[at + 1]))) return 0;
    return 2;
}
