#pragma once

#include <cstdio>

// What the log needs from the operating system, one small file per platform.
namespace log_platform {

// fopen mode of launcher.log. On Windows: write, truncate, text mode (LF becomes CR LF) and
// commit-on-flush, so that a flush reaches the disk.
extern const char kOpenMode[];

// What ends an entry in the stream so that the file holds exactly one CR LF.
extern const char kLineBreak[];

// Pushes buffered entries through to the disk.
void FlushToDisk(std::FILE* file);

// Hands one finished text to the debugger output.
void SendToDebugger(const char* text);

}  // namespace log_platform
