#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/release/release_manifest.h"

// Whether `signature` (r then s, 32 bytes each) is an ECDSA P-256 signature by `key` over the
// SHA-256 of `message`, checked with the platform's cryptography (CNG).
bool VerifyP256Signature(const PublisherKey& key, const uint8_t* message, size_t size,
                         const uint8_t signature[64]);
