// libFuzzer target: any bytes as a downloaded release manifest (and as a publisher key list).
// Beyond the sanitizers' findings it checks what the launcher relies on in an accepted manifest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/core/release/file_name_rule.h"
#include "src/core/release/release_manifest.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckFiles(const std::vector<ManifestFile>& files, bool downloads,
                const ReleaseManifest& manifest) {
    for (const ManifestFile& file : files) {
        Check(!file.name.empty() && file.name.size() <= 259);
        Check(file.name.find('/') == std::string::npos);
        Check(IsSafeRelativeName(file.name.c_str()));
        const ManifestFile* found = downloads ? manifest.FindDownload(file.name.c_str())
                                              : manifest.FindInstalled(file.name.c_str());
        Check(found == &file);  // names are unique, so the lookup finds this very entry
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReleaseManifest manifest;
    if (!manifest.Parse(data, size)) {
        Check(!manifest.IsLoaded() && manifest.Downloads().empty() && manifest.SignedSize() == 0);
    } else {
        Check(manifest.Sequence() > 0);
        // The signed bytes are a prefix of the text that ends at a line end.
        Check(manifest.SignedSize() > 0 && manifest.SignedSize() < size);
        Check(std::memcmp(manifest.SignedBytes(), data, manifest.SignedSize()) == 0);
        Check(data[manifest.SignedSize() - 1] == '\n');
        CheckFiles(manifest.Downloads(), true, manifest);
        CheckFiles(manifest.Installed(), false, manifest);
    }
    std::vector<PublisherKey> keys;
    if (ParsePublisherKeys(reinterpret_cast<const char*>(data), size, &keys))
        Check(!keys.empty() && keys.size() <= kMaxPublisherKeys);
    else
        Check(keys.empty());
    return 0;
}
