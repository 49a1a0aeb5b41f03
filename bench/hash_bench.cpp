// SHA-256 of one file, timed: the launcher's HashFile, or the barest loop the platform allows
// (ReadFile into a buffer of the same size, BCryptHashData, nothing else), which is the ceiling
// for the launcher here. Prints the digest and the seconds. Run by hash_bench.sh.
//   hash_bench launcher|bare FILE
#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "src/helpers/trust/sha256_file.h"

namespace {

constexpr DWORD kBufferSize = 1u << 20;  // the launcher's read size

bool BareHash(const char* path, uint8_t digest[32]) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE &&
              BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
              BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    std::vector<uint8_t> buffer(kBufferSize);
    DWORD read = 0;
    while (ok && (ok = ReadFile(file, buffer.data(), kBufferSize, &read, nullptr)) && read > 0)
        ok = BCryptHashData(hash, buffer.data(), read, 0) == 0;
    ok = ok && BCryptFinishHash(hash, digest, 32, 0) == 0;
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool launcher = argc == 3 && std::strcmp(argv[1], "launcher") == 0;
    if (argc != 3 || (!launcher && std::strcmp(argv[1], "bare") != 0)) {
        std::fprintf(stderr, "usage: hash_bench launcher|bare FILE\n");
        return 2;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    Sha256Digest digest = {};
    uint64_t size = 0;
    const bool ok = launcher ? HashFile(argv[2], &digest, &size) : BareHash(argv[2], digest.bytes);
    QueryPerformanceCounter(&end);
    if (!ok) {
        std::fprintf(stderr, "hash_bench: cannot hash %s\n", argv[2]);
        return 1;
    }
    for (uint8_t byte : digest.bytes) std::printf("%02x", byte);
    std::printf(" %.4f\n", static_cast<double>(end.QuadPart - start.QuadPart) /
                               static_cast<double>(frequency.QuadPart));
    return 0;
}
