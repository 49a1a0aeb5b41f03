#include "src/helpers/trust/sha256_file.h"

#include <memory>

#include "src/helpers/trust/cng_handles.h"

namespace {

// Reads of a whole file go through a buffer this large: few enough calls that neither the read
// nor the hash call's fixed cost shows against the hashing itself.
constexpr DWORD kReadBufferSize = 1u << 20;

// BCryptHashData counts its input in a ULONG; larger blocks are fed in pieces.
constexpr size_t kLargestFeed = 1u << 30;

// The SHA-256 provider, opened once for the process and kept: opening a provider is far dearer
// than a hash object, and CNG lets any number of threads make hash objects from one provider at
// once. The size each hash object needs is asked once with it.
class Sha256Provider {
public:
    Sha256Provider() {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!CngSucceeded(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return;
        algorithm_.Reset(opened);
        DWORD length = 0;
        ULONG written = 0;
        if (!CngSucceeded(BCryptGetProperty(opened, BCRYPT_OBJECT_LENGTH,
                                            reinterpret_cast<PUCHAR>(&length), sizeof(length),
                                            &written, 0)) ||
            written != sizeof(length)) {
            algorithm_.Reset();
            return;
        }
        objectLength_ = length;
    }

    BCRYPT_ALG_HANDLE Get() const { return algorithm_.Get(); }
    DWORD ObjectLength() const { return objectLength_; }

private:
    CngAlgorithm algorithm_;
    DWORD objectLength_ = 0;
};

const Sha256Provider& SharedProvider() {
    static const Sha256Provider provider;  // made once, by whichever thread comes first
    return provider;
}

}  // namespace

Sha256Stream::Sha256Stream() {
    const Sha256Provider& provider = SharedProvider();
    if (provider.Get() == nullptr) return;
    algorithm_ = provider.Get();
    // The hash object lives in memory this stream owns, so no allocation is left to CNG.
    hashObject_ = new uint8_t[provider.ObjectLength() == 0 ? 1 : provider.ObjectLength()];
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (CngSucceeded(BCryptCreateHash(provider.Get(), &hash, hashObject_, provider.ObjectLength(),
                                      nullptr, 0, 0)))
        hash_ = hash;
}

Sha256Stream::~Sha256Stream() {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    delete[] hashObject_;
}

bool Sha256Stream::Add(const void* bytes, size_t size) {
    if (hash_ == nullptr) return false;
    auto* next = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const size_t piece = size < kLargestFeed ? size : kLargestFeed;
        if (!CngSucceeded(BCryptHashData(hash_, const_cast<PUCHAR>(next),
                                         static_cast<ULONG>(piece), 0))) {
            // A hash that missed bytes must not be finished into a digest that looks good.
            BCryptDestroyHash(hash_);
            hash_ = nullptr;
            return false;
        }
        next += piece;
        size -= piece;
    }
    return true;
}

bool Sha256Stream::Finish(Sha256Digest* digest) {
    if (hash_ == nullptr) return false;
    const bool finished = CngSucceeded(BCryptFinishHash(hash_, digest->bytes,
                                                        sizeof(digest->bytes), 0));
    BCryptDestroyHash(hash_);
    hash_ = nullptr;
    return finished;
}

bool HashFile(const char* path, Sha256Digest* digest, uint64_t* size) {
    UniqueFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    Sha256Stream stream;
    if (!stream.IsReady()) return false;
    // A small file gets a small buffer: a buffer of the full size is memory the system maps and
    // unmaps for every file, which costs more than hashing a cabinet of a few KiB. One byte more
    // than the file lets the read that finds its end come back at once.
    LARGE_INTEGER length{};
    DWORD bufferSize = kReadBufferSize;
    if (GetFileSizeEx(file.Get(), &length) && length.QuadPart < kReadBufferSize)
        bufferSize = static_cast<DWORD>(length.QuadPart) + 1;
    // Not zeroed: every byte hashed was read first.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferSize]);
    uint64_t total = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer.get(), bufferSize, &read, nullptr)) return false;
        if (read == 0) break;
        if (!stream.Add(buffer.get(), read)) return false;
        total += read;
    }
    if (!stream.Finish(digest)) return false;
    if (size != nullptr) *size = total;
    return true;
}

bool HashBytes(const void* bytes, size_t size, Sha256Digest* digest) {
    Sha256Stream stream;
    return stream.Add(bytes, size) && stream.Finish(digest);
}
