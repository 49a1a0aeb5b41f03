/*
 * Keeps the record beside a part file that lets a cut download be continued: the file's full
 * length and its validator, written as two lines to the part file's name with ".info" added.
 * Reading checks the record strictly (digits, a line end, a printable validator, a final line end,
 * nothing more). HeldSize counts the part file's bytes only while they do not exceed the recorded
 * length. ParseContentRange reads the "bytes start-end/total" text of a range answer.
 */
#include "src/helpers/download/partial_download.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "src/core/base/handles_win32.h"
#include "src/core/base/path_join.h"

namespace {

constexpr char kRecordSuffix[] = ".info";
// Digits of the length, a line end, the validator, a line end: anything longer is not a record.
constexpr DWORD kRecordMostBytes = 12 + PartialRecord::kValidatorSize + 2;

// A validator goes back to the server in a request header: only printable ASCII may pass, so
// nothing read from the disk can add a line to the request.
bool PrintableText(const char* text, size_t length) {
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < 0x20 || text[i] > 0x7e) return false;
    return true;
}

// Reads decimal digits at `*at` up to `end`; false without a digit or past `limit`.
bool ReadDigits(const char** at, const char* end, uint64_t limit, uint64_t* value) {
    const char* p = *at;
    uint64_t number = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        number = number * 10 + static_cast<uint64_t>(*p - '0');
        // The limit is checked after each digit, so with UINT32_MAX a record's length of
        // 4294967296 is refused.
        if (number > limit) return false;
        ++p;
    }
    if (p == *at) return false;
    *at = p;
    *value = number;
    return true;
}

}  // namespace

bool PartialRecordName(const char* partFile, char* out, size_t outSize) {
    if (partFile == nullptr) {
        if (outSize > 0) out[0] = '\0';
        return false;
    }
    return JoinPath(out, outSize, "%s%s", partFile, kRecordSuffix) && std::strlen(out) < MAX_PATH;
}

bool ReadPartialRecord(const char* partFile, PartialRecord* record) {
    *record = PartialRecord{};
    char name[MAX_PATH];
    if (!PartialRecordName(partFile, name, sizeof name)) return false;
    const UniqueFile file(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    char text[kRecordMostBytes + 1];
    DWORD read = 0;
    // The buffer is one byte larger than a record may be, so a read that fills it shows the file
    // is too long.
    if (!ReadFile(file.Get(), text, sizeof text, &read, nullptr) || read > kRecordMostBytes)
        return false;

    const char* at = text;
    const char* end = text + read;
    uint64_t length = 0;
    // A zero length is refused, the same rule WritePartialRecord keeps.
    if (!ReadDigits(&at, end, UINT32_MAX, &length) || length == 0) return false;
    if (at == end || *at++ != '\n') return false;
    const char* validator = at;
    const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
    // The validator's line end must be the last byte read: "1048576\nabc\n" is taken, while a
    // third line or a missing final line end is not.
    if (lineEnd == nullptr || lineEnd + 1 != end) return false;
    const size_t validatorLength = static_cast<size_t>(lineEnd - validator);
    // Leaves room for the terminator, which the zeroed record already holds after the memcpy.
    if (validatorLength >= sizeof record->validator || !PrintableText(validator, validatorLength))
        return false;
    record->length = static_cast<uint32_t>(length);
    std::memcpy(record->validator, validator, validatorLength);
    return true;
}

bool WritePartialRecord(const char* partFile, const PartialRecord& record) {
    const size_t validatorLength = strnlen(record.validator, sizeof record.validator);
    if (record.length == 0 || validatorLength >= sizeof record.validator ||
        !PrintableText(record.validator, validatorLength))
        return false;
    char name[MAX_PATH];
    if (!PartialRecordName(partFile, name, sizeof name)) return false;
    char text[kRecordMostBytes + 1];
    const int length = std::snprintf(text, sizeof text, "%u\n%s\n",
                                     static_cast<unsigned>(record.length), record.validator);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return false;
    const UniqueFile file(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), text, static_cast<DWORD>(length), &written, nullptr) &&
           written == static_cast<DWORD>(length);
}

uint64_t ContinuableBytes(const char* partFile, PartialRecord* record) {
    if (!ReadPartialRecord(partFile, record)) return 0;
    return HeldSize(partFile, *record);
}

uint64_t HeldSize(const char* partFile, const PartialRecord& record) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A missing file, a directory, or a record with no length counts as nothing held.
    if (record.length == 0 || !GetFileAttributesExA(partFile, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return 0;
    const uint64_t size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    // More than the whole file: these bytes are not the file the record speaks of.
    return size <= record.length ? size : 0;
}

void RemovePartialDownload(const char* partFile) {
    char name[MAX_PATH];
    if (partFile == nullptr) return;
    // The part file is deleted even when the record's name cannot be built.
    if (PartialRecordName(partFile, name, sizeof name)) DeleteFileA(name);
    DeleteFileA(partFile);
}

bool ParseContentRange(const char* text, uint64_t* start, uint64_t* end, uint64_t* total) {
    if (text == nullptr) return false;
    constexpr char kUnit[] = "bytes ";
    if (std::strncmp(text, kUnit, sizeof kUnit - 1) != 0) return false;
    const char* at = text + sizeof kUnit - 1;
    const char* stop = text + std::strlen(text);
    // Each number must be followed by its separator, and the total by the text's end: "bytes
    // 100-199/200" gives 100, 199 and 200.
    if (!ReadDigits(&at, stop, UINT64_MAX / 10, start) || at == stop || *at++ != '-') return false;
    if (!ReadDigits(&at, stop, UINT64_MAX / 10, end) || at == stop || *at++ != '/') return false;
    if (!ReadDigits(&at, stop, UINT64_MAX / 10, total) || at != stop) return false;
    // The range must be in order and lie inside the total: "bytes 0-0/5" passes, "bytes 5-5/5"
    // does not.
    return *start <= *end && *end < *total;
}
