#pragma once

// What the hashing, signature and built-in key tests share: their build-time fixtures
// (make_crypto_cases.py, and the build's test key pairs) and hex spelling.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/release/release_manifest.h"
#include "src/helpers/trust/sha256_file.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

inline std::string CryptoCase(const std::string& name) { return BuildPath("test_crypto/" + name); }

inline std::string Hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

inline std::string Hex(const Sha256Digest& digest) { return Hex(digest.bytes, sizeof digest.bytes); }

// The first line of a file without its end; empty when there is none.
inline std::string FirstLine(const std::string& path) {
    const std::string text = ReadFileBytes(path);
    return text.substr(0, text.find_first_of("\r\n"));
}

// A key as the test key files write it (128 hex digits); a key of zeros when it is not one.
inline PublisherKey KeyFromHex(const std::string& hex) {
    PublisherKey key = {};
    if (hex.size() != 2 * sizeof key.xy) return key;
    for (size_t i = 0; i < sizeof key.xy; ++i)
        key.xy[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return key;
}

inline PublisherKey TestKey(const char* name) {  // "publisher" or "other"
    return KeyFromHex(FirstLine(BuildPath(std::string("test-keys/") + name + "_keys.txt")));
}
