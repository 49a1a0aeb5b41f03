#include "src/helpers/trust/signature_check.h"

#include <cstring>

#include "src/helpers/trust/cng_handles.h"
#include "src/helpers/trust/sha256_file.h"

namespace {

constexpr ULONG kCoordinateSize = 32;

// The public key as CNG imports it: the blob header, then X and Y.
struct P256PublicBlob {
    BCRYPT_ECCKEY_BLOB header;
    uint8_t xy[2 * kCoordinateSize];
};

}  // namespace

bool VerifyP256Signature(const PublisherKey& key, const uint8_t* message, size_t size,
                         const uint8_t signature[64]) {
    Sha256Digest digest;
    if (!HashBytes(message, size, &digest)) return false;

    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!CngSucceeded(
            BCryptOpenAlgorithmProvider(&opened, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return false;
    CngAlgorithm algorithm(opened);

    P256PublicBlob blob;
    blob.header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    blob.header.cbKey = kCoordinateSize;
    static_assert(sizeof(blob.xy) == sizeof(key.xy));
    std::memcpy(blob.xy, key.xy, sizeof(blob.xy));

    // A key that is not a point of the curve is refused here, as a signature that fails.
    BCRYPT_KEY_HANDLE imported = nullptr;
    if (!CngSucceeded(BCryptImportKeyPair(algorithm.Get(), nullptr, BCRYPT_ECCPUBLIC_BLOB,
                                          &imported, reinterpret_cast<PUCHAR>(&blob),
                                          sizeof(blob), 0)))
        return false;
    CngKey publicKey(imported);

    // Only a plain success counts: every other status (STATUS_INVALID_SIGNATURE among them) is a
    // refusal.
    return BCryptVerifySignature(publicKey.Get(), nullptr, digest.bytes, sizeof(digest.bytes),
                                 const_cast<PUCHAR>(signature), 2 * kCoordinateSize, 0) == 0;
}
