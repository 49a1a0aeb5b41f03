#pragma once

#include <cstdio>

#include "launcher/update/code_page.h"

// What the version document needs from the operating system, one small file per platform.
namespace update_platform {

// The table of the process's code page (see CurrentCodePage).
CodePageTable BuildCodePageTable();

// Opens a file for reading in binary mode. On Windows no other handle may share it while it is
// open, so a document is never read while a writer is half-way through replacing it.
std::FILE* OpenUnshared(const char* path);

}  // namespace update_platform
