#pragma once

#include <cstdarg>
#include <cstddef>

// The one bounded join of the launcher's paths: a folder and the names below it, composed with a
// printf format into a fixed buffer. A path that does not fit is never handed out cut, since a
// cut path names another file or folder than the one meant (a shorter name, a parent folder):
// the buffer is left empty and the join says false, and the caller fails its step.
//
// Portable: the version document's users and the Windows tasks share it.

// Formats into `out`, `size` bytes with the terminating zero. True when the whole text fit; else
// `out` holds "" and the result is false (an empty text counts as not fitting: no path is "").
bool JoinPath(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool JoinPathV(char* out, size_t size, const char* format, va_list args);

// JoinPath for a step of the launcher: a path that does not fit is written to the log as
// "\t[ERROR] <step> >> Path Too Long" followed by the format it was to follow, and the step
// fails (false, `out` empty). Every path a task or the window composes goes through here.
bool JoinStepPath(const char* step, char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
