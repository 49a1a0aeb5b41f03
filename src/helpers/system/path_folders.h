#pragma once

#include <cstddef>

// Small path tools that the download, extraction and installation code shares. Paths are
// absolute ANSI Windows paths ("C:\..."); "\" and "/" both separate.

// Creates every folder along the folder part of `filePath` that does not exist yet; the file
// itself is not touched. A folder that cannot be created is passed over: the file's own creation
// then fails and its caller reports that. Below a folder guarded against links (link_guard.h)
// the folders are made through handles, and a link on the way or at the file refuses the path.
// Returns 0 for a null path or a refused one (nothing may be written there), else 1.
int CreatePathFolders(const char* filePath);

// The part of `path` behind its last "\" or "/" (the whole path when it has neither): a pointer
// into `path` itself, so that any number of threads may ask at once.
const char* FileNameOfPath(const char* path);

// 1 when the file system finds a file or folder at `path`, else 0.
int FileExists(const char* path);
