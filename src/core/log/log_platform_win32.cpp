#include <windows.h>

#include "src/core/log/log_platform.h"

namespace log_platform {

const char kOpenMode[] = "wtc";
const char kLineBreak[] = "\n";

void FlushToDisk(std::FILE* file) {
    // "c" in the open mode makes this flush commit the file to the disk as well.
    std::fflush(file);
}

void SendToDebugger(const char* text) { OutputDebugStringA(text); }

}  // namespace log_platform
