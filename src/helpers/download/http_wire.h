#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstddef>

#include "src/core/base/handles_win32.h"
#include "src/helpers/download/http_downloader.h"
#include "src/helpers/download/partial_download.h"

// What the downloader's files share of the wire: the statuses it takes, the sizes of the header
// texts it sends and reads, the lines it logs for a failed call, and how a body's local file is
// opened. Internal to the downloader.
namespace http_wire {

inline constexpr DWORD kHttpOk = 200;
inline constexpr DWORD kHttpPartial = 206;
inline constexpr DWORD kRangeTextSize = 80;
inline constexpr char kKeepAlive[] = "Connection: Keep-Alive\r\n";
inline constexpr size_t kHeadersSize = sizeof kKeepAlive + 64 + PartialRecord::kValidatorSize;

// Another attempt would only meet the same end: success, the player's stop, or a host that
// serves another file than the one expected.
bool AttemptsEnd(DownloadResult result);

// A failure's line and the line that names its file go out as one entry: the update's parallel
// transfers write to the same log, and another transfer's line must not come between them.
void LogSystemFailure(const char* call, DWORD error, const char* detail);

// What lets a later request ask for "the rest of this same file": a strong ETag, else the
// Last-Modified date (a weak ETag may not be used with If-Range). False when the answer has
// neither.
bool ReadValidator(HINTERNET request, char* out, size_t size);

// The local file a body is written to, opened for writing with `disposition` (CREATE_ALWAYS to
// start, OPEN_EXISTING to continue) after its folders are made. Closed (and the failure logged)
// when it cannot be: a link on the way to it would carry the write elsewhere (logged where it is
// met).
UniqueFile OpenBodyFile(const char* file, DWORD disposition);

}  // namespace http_wire
