#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// SHA-256 with the platform's cryptography (CNG, bcrypt.dll), fed as a stream so that a file of
// any size is hashed in one pass with a fixed buffer. Hash objects are made with
// BCryptCreateHash, which every supported Windows has (BCryptHash would need Windows 10).

struct Sha256Digest {
    uint8_t bytes[32];
};

class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    // False when the platform could not make a hash object; every later call then fails too.
    bool IsReady() const { return hash_ != nullptr; }
    bool Add(const void* bytes, size_t size);
    // Ends the stream; the object cannot be fed again.
    bool Finish(Sha256Digest* digest);

private:
    void* algorithm_ = nullptr;  // BCRYPT_ALG_HANDLE
    void* hash_ = nullptr;       // BCRYPT_HASH_HANDLE
    uint8_t* hashObject_ = nullptr;
};

// Hashes the file at `path` (ANSI) and gives its length. False when the file cannot be opened or
// read, or the platform cannot hash.
bool HashFile(const char* path, Sha256Digest* digest, uint64_t* size);

// Hashes bytes in memory.
bool HashBytes(const void* bytes, size_t size, Sha256Digest* digest);
