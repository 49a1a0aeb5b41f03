/*
 * Formats paths into fixed buffers and refuses any result that vsnprintf cut short or that came
 * out empty. JoinPath and JoinStepPath are variadic front ends over JoinPathV; JoinStepPath also
 * logs the step and the format when the path does not fit.
 */
#include "src/core/base/path_join.h"

#include <cstdio>

#include "src/core/log/launcher_log.h"

bool JoinPathV(char* out, size_t size, const char* format, va_list args) {
    if (out == nullptr || size == 0) return false;
    const int length = std::vsnprintf(out, size, format, args);
    // vsnprintf returns the full length it wanted, so a result of size or more means the text was
    // cut. A negative result means it failed, and 0 means an empty path.
    if (length > 0 && static_cast<size_t>(length) < size) return true;
    // Clears the partial text so that no cut path is handed on.
    out[0] = '\0';
    return false;
}

bool JoinPath(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool joined = JoinPathV(out, size, format, args);
    va_end(args);
    return joined;
}

bool JoinStepPath(const char* step, char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool joined = JoinPathV(out, size, format, args);
    va_end(args);
    if (!joined) {
        WriteLog("\t[ERROR] %s >> Path Too Long", step);
        WriteLog("\t>> %s", format);
    }
    return joined;
}
