#include "src/core/text/code_page.h"

#include <vector>

#include "src/core/text/shift_jis_fold_table.h"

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
    table.doubleFold = ShiftJisDoubleFold();
    return table;
}

const uint16_t* ShiftJisDoubleFold() {
    // Built once from the generated list; read-only afterwards, so every thread may share it.
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> codes(0x10000);
        for (size_t code = 0; code < codes.size(); ++code) codes[code] = static_cast<uint16_t>(code);
        for (size_t i = 0; i < kShiftJisFoldCount; ++i)
            codes[kShiftJisFolds[i].code] = kShiftJisFolds[i].canonical;
        return codes;
    }();
    return table.data();
}

size_t WholeCharacterLength(std::string_view text, size_t at, const CodePageTable& table) {
    if (table.lead[static_cast<unsigned char>(text[at])] == 0) return 1;
    if (at + 1 >= text.size() || !IsSecondByte(static_cast<unsigned char>(text[at + 1]))) return 0;
    return 2;
}
