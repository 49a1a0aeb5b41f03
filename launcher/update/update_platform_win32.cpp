#include <windows.h>

#include <memory>

#include "launcher/update/update_platform.h"

namespace update_platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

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

}  // namespace

CodePageTable BuildCodePageTable() {
    CodePageTable table = AsciiCodePage();
    const UINT codePage = GetACP();
    for (int byte = 0x80; byte < 256; ++byte) {
        const auto value = static_cast<BYTE>(byte);
        table.lead[byte] = IsDBCSLeadByteEx(codePage, value) ? 1 : 0;
        if (table.lead[byte] == 0) table.fold[byte] = FoldSingleByte(value);
    }
    return table;
}

FileView::~FileView() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
}

FileView::Status FileView::Map(const char* path, size_t maxBytes) {
    // No sharing: the view keeps the file open, and so keeps writers out, until it is unmapped.
    const HANDLE opened = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return Status::CannotOpen;
    const Handle file(opened);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return Status::Failed;
    if (size.QuadPart == 0) return Status::Empty;
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return Status::Failed;
    const Handle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (mapping == nullptr) return Status::Failed;
    view_ = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (view_ == nullptr) return Status::Failed;
    size_ = static_cast<size_t>(size.QuadPart);
    return Status::Mapped;
}

}  // namespace update_platform
