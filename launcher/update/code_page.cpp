#include "launcher/update/code_page.h"

#include "launcher/update/update_platform.h"

CodePageTable AsciiCodePage() {
    CodePageTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        table.fold[byte] = static_cast<unsigned char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
    }
    return table;
}

const CodePageTable& CurrentCodePage() {
    // The ANSI code page is fixed for the life of a process, so one table serves every thread.
    static const CodePageTable table = update_platform::BuildCodePageTable();
    return table;
}
