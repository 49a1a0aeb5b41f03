#pragma once

#include <cstdarg>

#include "src/core/log/printf_like.h"

// launcher.log: a plain-text record of what the tasks and the HTTP layer did, for support staff.
// Each run starts a new file in the current directory (the game folder). Entries carry their own
// prefixes ("CheckVersion >> Begin Thread", "\t[ERROR] ...", "\t>> detail"); there are no time
// stamps or levels. DebugTrace is the same writer aimed at the debugger output instead of the
// file; the rez tools report through it.
//
// Any thread may write: one entry is formatted and written under one lock, so entries never mix.

constexpr int kLogBufferSize = 4096;
// Longest entry that is kept: its line break (CR LF) and the terminating zero must still fit the
// buffer. Longer entries, and entries that fail to format, are dropped whole.
constexpr int kLogMaxEntryLength = kLogBufferSize - 3;

// Opens "launcher.log" for writing, truncating an earlier run's log. When it cannot be opened
// (read-only folder, file locked by another program) the launcher simply runs without a log.
void OpenLauncherLog();

// Appends one entry and its line break, handed to the system at once (a killed run's log is
// whole up to the kill; it reaches the disk when the system writes its cache, or at the close).
// Dropped silently while the log is closed.
void WriteLog(const char* format, ...) VEX_PRINTF_LIKE(1, 2);

// Flushes the log through to the disk and closes it. Harmless when it is not open.
void CloseLauncherLog();

// Sends one entry and its line break to the debugger output; never to launcher.log.
void DebugTrace(const char* format, ...) VEX_PRINTF_LIKE(1, 2);

// Formats one entry into `buffer` and appends `lineBreak`. Returns the length of the result, or
// -1 when the entry is to be dropped (too long, or the format failed).
int FormatLogEntry(char (&buffer)[kLogBufferSize], const char* lineBreak, const char* format,
                   va_list args);
