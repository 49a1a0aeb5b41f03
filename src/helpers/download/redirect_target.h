#pragma once

#include <cstddef>

// Where a redirect sends a request, read from the answer's Location header: bytes from the
// download host (or from whatever stands between), checked here and nowhere else. The launcher
// speaks plain HTTP on port 80 only, so only two forms are followed:
//   "/<path>"                              the same host
//   "http://<host>[:80]/<path>" (or "//")  another host (or the same one by name)
// A host is letters, digits, "." and "-" (a name or a dotted address); a path is printable ASCII
// without spaces. Anything else (another scheme, another port, a user name, a relative path, a
// fragment of a URL) is not followed.
struct RedirectTarget {
    static constexpr size_t kHostSize = 256;
    static constexpr size_t kPathSize = 2048;
    bool otherHost = false;
    char host[kHostSize] = {};  // empty for the same host
    char path[kPathSize] = {};  // always starts with "/"
};

// Reads `location`; false when it is not a target the launcher follows.
bool ParseRedirectTarget(const char* location, RedirectTarget* target);
