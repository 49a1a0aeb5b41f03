#include "src/core/release/name_compare.h"

// Without a system comparison of its own, the names of another system compare by the table of
// the code page chosen for them.
bool EqualsIgnoringCase(const char* a, const char* b) {
    return EqualsIgnoringCase(a, b, CurrentCodePage());
}
