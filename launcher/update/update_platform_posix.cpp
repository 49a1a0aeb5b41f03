#include "launcher/update/update_platform.h"

namespace update_platform {

// POSIX builds run the portable core only; their names are compared with plain ASCII folding.
CodePageTable BuildCodePageTable() { return AsciiCodePage(); }

std::FILE* OpenUnshared(const char* path) { return std::fopen(path, "rb"); }

}  // namespace update_platform
