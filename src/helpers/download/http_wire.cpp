/*
 * Shared helpers for the downloader's wire code: which results end a series of attempts, one log
 * entry for a failed system call, the validator read from an answer's headers, and the opening of
 * a body's local file after its folders are made.
 */
#include "src/helpers/download/http_wire.h"

#include <cstring>

#include "src/core/log/launcher_log.h"
#include "src/helpers/system/path_folders.h"

namespace http_wire {

bool AttemptsEnd(DownloadResult result) {
    return result == kDownloadOk || result == kDownloadCancelled || result == kDownloadWrongSize;
}

void LogSystemFailure(const char* call, DWORD error, const char* detail) {
    WriteLog("\t[ERROR] %s (0x%08x)\n\t>> %s", call, static_cast<unsigned>(error), detail);
}

bool ReadValidator(HINTERNET request, char* out, size_t size) {
    std::memset(out, 0, size);
    // Asks for one byte less than the buffer, so the zeroed last byte still ends the text.
    DWORD length = static_cast<DWORD>(size - 1);
    if (HttpQueryInfoA(request, HTTP_QUERY_ETAG, out, &length, nullptr) && out[0] != '\0' &&
        std::strncmp(out, "W/", 2) != 0)
        return true;
    std::memset(out, 0, size);
    length = static_cast<DWORD>(size - 1);
    return HttpQueryInfoA(request, HTTP_QUERY_LAST_MODIFIED, out, &length, nullptr) &&
           out[0] != '\0';
}

UniqueFile OpenBodyFile(const char* file, DWORD disposition) {
    if (!CreatePathFolders(file)) return UniqueFile();
    UniqueFile opened(CreateFileA(file, GENERIC_WRITE, 0, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened) LogSystemFailure("CreateFile", GetLastError(), file);
    return opened;
}

}  // namespace http_wire
