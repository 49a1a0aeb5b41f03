/*
 * Holds the error hook that file layers use through WithRetry, and the stdio helpers they share:
 * the choice of open mode and loops that move a whole byte count or fail.
 */
#include "src/core/rez/rez_file.h"

#include "src/core/rez/rez_archive.h"

// Any nonzero answer from the archive's hook means try again.
bool RezFile::AskForRetry() { return archive_.OnDiskError() != 0; }

const char* RezOpenMode(int readOnly, int create) {
    // Creating a file read-only is contradictory, so no mode is given and the open fails.
    if (create && readOnly) return nullptr;
    if (create) return "w+b";
    if (readOnly) return "rb";
    return "r+b";
}

bool ReadFully(std::FILE* stream, void* buffer, uint32_t count) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const size_t got = std::fread(bytes + done, 1, count - done, stream);
        // A zero from fread means end of file or an error; either way the rest will not arrive,
        // and looping on would never end.
        if (got == 0) return false;
        done += static_cast<uint32_t>(got);
    }
    return true;
}

bool WriteFully(std::FILE* stream, const void* buffer, uint32_t count) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const size_t put = std::fwrite(bytes + done, 1, count - done, stream);
        if (put == 0) return false;
        done += static_cast<uint32_t>(put);
    }
    return true;
}
