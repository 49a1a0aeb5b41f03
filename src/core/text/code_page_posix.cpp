#include "src/core/text/code_page.h"

namespace {

// POSIX has no ANSI code page: names are plain bytes unless a program chose otherwise.
CodePageTable& Chosen() {
    static CodePageTable table = AsciiCodePage();
    return table;
}

}  // namespace

const CodePageTable& CurrentCodePage() { return Chosen(); }

bool ChooseCodePage(unsigned number) {
    if (number == 0) {
        Chosen() = AsciiCodePage();
    } else if (number == 932) {
        Chosen() = ShiftJisCodePage();
    } else {
        return false;
    }
    return true;
}
