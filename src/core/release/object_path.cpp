/*
 * Spells the file's SHA-256 as lowercase hex, two digits per byte, high nibble first, and joins
 * host path, game, the first two digits and the full hash into `out`.
 */
#include "src/core/release/object_path.h"

#include "src/core/base/path_join.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

bool ObjectPath(const char* hostPath, const char* game, const ManifestFile& file, char* out,
                size_t size) {
    char hex[2 * sizeof file.sha256 + 1];
    for (size_t i = 0; i < sizeof file.sha256; ++i) {
        hex[2 * i] = kHexDigits[file.sha256[i] >> 4];
        hex[2 * i + 1] = kHexDigits[file.sha256[i] & 0x0f];
    }
    hex[sizeof hex - 1] = '\0';
    // "%.2s" takes the first two hex digits as the subfolder.
    return JoinPath(out, size, "%s/%s_objects/%.2s/%s", hostPath, game, hex, hex);
}
