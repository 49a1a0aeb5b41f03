#include "src/helpers/system/held_file.h"

bool HeldFile::Hold(const char* path) {
    file_.Reset(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file_) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const DWORD named = GetFileAttributesA(path);
    // Wine opens what a host link points at even when asked for the link; the name still tells.
    if (!GetFileInformationByHandleEx(file_.Get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        named == INVALID_FILE_ATTRIBUTES || (named & FILE_ATTRIBUTE_REPARSE_POINT)) {
        file_.Reset();
        return false;
    }
    return true;
}
