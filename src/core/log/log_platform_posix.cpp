#include <unistd.h>

#include <cstdlib>

#include "src/core/log/log_platform.h"

namespace log_platform {

// The stream is binary here, so the file gets the same CR LF as the Windows build writes.
const char kOpenMode[] = "wb";
const char kLineBreak[] = "\r\n";

void FlushToDisk(std::FILE* file) {
    std::fflush(file);
    fsync(fileno(file));
}

// There is no debugger output channel on POSIX; VEX_DEBUG_TRACE=1 sends the traces to stderr.
void SendToDebugger(const char* text) {
    static const bool enabled = [] {
        const char* value = std::getenv("VEX_DEBUG_TRACE");
        return value != nullptr && value[0] == '1';
    }();
    if (enabled) std::fputs(text, stderr);
}

}  // namespace log_platform
