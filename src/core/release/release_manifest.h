#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/release/name_index.h"

// A signed release manifest: what the publisher vouches for in one release of the game or of the
// launcher. The format is described at the top of release_manifest.cpp. This is only the text:
// whether the signature is good is the caller's business (the bytes it covers are handed out).

struct ManifestFile {
    uint8_t sha256[32];
    uint64_t size;
    std::string name;  // as written: "\"-separated, bytes of the player's code page
};

enum class ManifestKind { Game, Launcher };

class ReleaseManifest {
public:
    static constexpr size_t kMaxFileSize = 64u << 20;
    static constexpr size_t kSignatureSize = 64;

    // Parses a whole manifest file. Returns false, and leaves the manifest empty, for anything
    // that is not exactly the format; the text behind `why` (when given) then says what.
    bool Parse(const uint8_t* bytes, size_t size, const char** why = nullptr);
    void Clear();
    bool IsLoaded() const { return loaded_; }

    ManifestKind Kind() const { return kind_; }
    uint64_t Sequence() const { return sequence_; }
    int64_t Version() const { return version_; }
    uint64_t SignedAt() const { return signedAt_; }
    bool HasExpiry() const { return hasExpiry_; }
    uint64_t ExpiresAt() const { return expiresAt_; }

    // The bytes the signature covers (every byte before the signature line), and the signature
    // itself (r then s, 32 bytes each).
    const uint8_t* SignedBytes() const { return text_.data(); }
    size_t SignedSize() const { return signedSize_; }
    const uint8_t* Signature() const { return signature_; }
    // The whole file as it was parsed and checked: what the launcher records beside the game.
    const std::vector<uint8_t>& Bytes() const { return text_; }

    // The entry of that name without regard to case, or none.
    const ManifestFile* FindDownload(const char* name) const;
    const ManifestFile* FindInstalled(const char* name) const;
    const std::vector<ManifestFile>& Downloads() const { return downloads_; }
    const std::vector<ManifestFile>& Installed() const { return installed_; }

private:
    bool ParseLines(const char** why);

    std::vector<uint8_t> text_;
    size_t signedSize_ = 0;
    bool loaded_ = false;
    ManifestKind kind_ = ManifestKind::Game;
    uint64_t sequence_ = 0;
    int64_t version_ = 0;
    uint64_t signedAt_ = 0;
    bool hasExpiry_ = false;
    uint64_t expiresAt_ = 0;
    uint8_t signature_[kSignatureSize] = {};
    std::vector<ManifestFile> downloads_;
    std::vector<ManifestFile> installed_;
    NameIndex downloadIndex_;
    NameIndex installedIndex_;
};

// A sequence number in the one spelling this system writes it (the manifest's "sequence" line,
// the launcher's record of the highest one it accepted, its built-in lowest acceptable one): a
// decimal of 1 to 19 digits without a leading zero. Returns false for anything else.
bool ParseSequenceNumber(std::string_view text, uint64_t* sequence);

// A P-256 public key: X then Y of the uncompressed point, 32 bytes each.
struct PublisherKey {
    uint8_t xy[64];
};

inline constexpr size_t kMaxPublisherKeys = 8;

// Reads a publisher key list: one key per line as 128 hexadecimal digits, "#" comment lines and
// blank lines allowed (LF or CRLF). Returns false for anything else, for no key, or for more than
// kMaxPublisherKeys.
bool ParsePublisherKeys(const char* text, size_t size, std::vector<PublisherKey>* keys);
