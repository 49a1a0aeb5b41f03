#pragma once

#include <cstddef>

// Small path tools that the download, extraction and installation code shares. Paths are
// absolute ANSI Windows paths ("C:\..."); "\" and "/" both separate.

// Creates every folder along the folder part of `filePath` that does not exist yet; the file
// itself is not touched. A folder that cannot be created is passed over: the file's own creation
// then fails and its caller reports that. Returns 0 for a null path, else 1.
int CreatePathFolders(const char* filePath);

// The part of `path` behind its last "\" or "/" (the whole path when it has neither): a pointer
// into `path` itself, so that any number of threads may ask at once.
const char* FileNameOfPath(const char* path);

// JoinPath for a step of the launcher: a path that does not fit is written to the log as
// "\t[ERROR] <step> >> Path Too Long" followed by the format it was to follow, and the step
// fails (false, `out` empty). Every path a task or the window composes goes through here.
bool JoinStepPath(const char* step, char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// 1 when the file system finds a file or folder at `path`, else 0.
int FileExists(const char* path);
