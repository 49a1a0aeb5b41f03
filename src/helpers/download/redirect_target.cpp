#include "src/helpers/download/redirect_target.h"

#include <cstring>

namespace {

constexpr char kScheme[] = "http://";
constexpr size_t kSchemeLength = sizeof kScheme - 1;

bool HostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-';
}

// A path goes back out on a request line: nothing that could end the line or the word.
bool PathCharacter(char c) { return c > 0x20 && c < 0x7f; }

bool SameText(const char* text, const char* lower, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool ReadPath(const char* at, RedirectTarget* target) {
    const size_t length = std::strlen(at);
    // The NUL must fit too, so a 2048-byte path is refused.
    if (length == 0 || at[0] != '/' || length >= sizeof target->path) return false;
    for (size_t i = 0; i < length; ++i)
        if (!PathCharacter(at[i])) return false;
    std::memcpy(target->path, at, length + 1);
    return true;
}

// "<host>[:80]" up to the path's "/".
bool ReadHost(const char** at, RedirectTarget* target) {
    const char* p = *at;
    size_t length = 0;
    while (HostCharacter(p[length])) ++length;
    if (length == 0 || length >= sizeof target->host) return false;
    std::memcpy(target->host, p, length);
    target->host[length] = '\0';
    p += length;
    if (*p == ':') {
        // ":8080/f" passes this three-byte check, then the "80/f" left over fails ReadPath's
        // leading "/".
        if (std::strncmp(p, ":80", 3) != 0) return false;
        p += 3;
    }
    *at = p;
    return true;
}

}  // namespace

bool ParseRedirectTarget(const char* location, RedirectTarget* target) {
    *target = RedirectTarget{};
    if (location == nullptr) return false;
    const char* at = location;
    if (std::strlen(at) >= kSchemeLength && SameText(at, kScheme, kSchemeLength)) {
        at += kSchemeLength;
    } else if (std::strncmp(at, "//", 2) == 0) {
        at += 2;
    } else {
        return ReadPath(at, target);
    }
    target->otherHost = true;
    // A bare host gets the path "/"; "user@host" stops the host at "@", which ReadPath refuses.
    if (ReadHost(&at, target) && ReadPath(*at == '\0' ? "/" : at, target)) return true;
    *target = RedirectTarget{};
    return false;
}
