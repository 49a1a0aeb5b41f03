#pragma once

#include <cstdio>  // brings in the runtime's configuration (__MINGW_PRINTF_FORMAT)

// Lets the compiler check printf-style calls. MinGW decides at build time whether printf is the
// C runtime's or its own C99 one, and says which through __MINGW_PRINTF_FORMAT.
#if defined(__MINGW32__)
#define VEX_PRINTF_LIKE(formatIndex, firstArg) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArg)))
#elif defined(__GNUC__)
#define VEX_PRINTF_LIKE(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#else
#define VEX_PRINTF_LIKE(formatIndex, firstArg)
#endif
