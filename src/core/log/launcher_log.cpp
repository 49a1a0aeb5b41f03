#include "src/core/log/launcher_log.h"

#include <cstdio>
#include <mutex>

#include "src/core/codes/launcher_names.h"
#include "src/core/log/log_platform.h"

namespace {

std::mutex logLock;
std::FILE* logFile = nullptr;
char logBuffer[kLogBufferSize];

std::mutex traceLock;
char traceBuffer[kLogBufferSize];

}  // namespace

int FormatLogEntry(char (&buffer)[kLogBufferSize], const char* lineBreak, const char* format,
                   va_list args) {
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length < 0 || length > kLogMaxEntryLength) return -1;
    const int breakLength = std::snprintf(buffer + length, sizeof buffer - length, "%s", lineBreak);
    if (breakLength < 0 || length + breakLength >= kLogBufferSize) return -1;
    return length + breakLength;
}

void OpenLauncherLog() {
    std::lock_guard guard(logLock);
    if (logFile != nullptr) return;
    logFile = std::fopen(names::kLauncherLog, log_platform::kOpenMode);
    // Each entry goes to the system as it is written, not when a buffer of the process fills:
    // the runs that most need their log (a crash, a kill, a power cut) end without a flush.
    if (logFile != nullptr) std::setvbuf(logFile, nullptr, _IONBF, 0);
}

void WriteLog(const char* format, ...) {
    std::lock_guard guard(logLock);
    if (logFile == nullptr) return;
    va_list args;
    va_start(args, format);
    const int length = FormatLogEntry(logBuffer, log_platform::kLineBreak, format, args);
    va_end(args);
    if (length > 0) std::fwrite(logBuffer, 1, static_cast<size_t>(length), logFile);
}

void CloseLauncherLog() {
    std::lock_guard guard(logLock);
    if (logFile == nullptr) return;
    log_platform::FlushToDisk(logFile);
    std::fclose(logFile);
    logFile = nullptr;
}

void DebugTrace(const char* format, ...) {
    std::lock_guard guard(traceLock);
    va_list args;
    va_start(args, format);
    const int length = FormatLogEntry(traceBuffer, "\r\n", format, args);
    va_end(args);
    if (length > 0) log_platform::SendToDebugger(traceBuffer);
}
