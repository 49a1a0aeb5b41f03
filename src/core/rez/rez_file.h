#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class RezArchive;

// An open C runtime stream that closes itself.
struct RezStreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using RezStream = std::unique_ptr<std::FILE, RezStreamCloser>;

// The file underneath an archive: positioned reads and writes. The archive model never calls the
// C runtime itself. A failing seek, open, close or flush asks the owning archive's OnDiskError
// whether to try again; that hook is the only error channel of this layer.
//
// Reads and writes are all or nothing: a transfer that comes up short is a failure (result 0),
// so a truncated archive or a full disk can never pass as success.
class RezFile {
public:
    explicit RezFile(RezArchive& archive) : archive_(archive) {}
    virtual ~RezFile() = default;
    RezFile(const RezFile&) = delete;
    RezFile& operator=(const RezFile&) = delete;

    // Results: count, or 0 on failure.
    virtual uint32_t Read(uint32_t position, uint32_t offset, uint32_t count, void* buffer) = 0;
    virtual uint32_t Write(uint32_t position, uint32_t offset, uint32_t count,
                           const void* buffer) = 0;
    // Results: 1 or 0.
    virtual int Open(const char* path, int readOnly, int create) = 0;
    virtual int Close() = 0;
    virtual int Flush() = 0;
    virtual int Check() = 0;
    // The path the file was opened with, or none.
    virtual const char* GetFileName() const = 0;

protected:
    // Repeats `call` for as long as it fails and the archive asks for another try.
    template <typename Call>
    bool WithRetry(Call call) {
        while (!call()) {
            if (!AskForRetry()) return false;
        }
        return true;
    }
    bool AskForRetry();

    RezArchive& archive_;
};

// The stdio mode for the two open flags: "w+b" to create, "rb" read-only, "r+b" to update;
// none when both flags are set.
const char* RezOpenMode(int readOnly, int create);

// Reads `count` bytes, asking again for the rest after a partial read. False when they do not
// all arrive.
bool ReadFully(std::FILE* stream, void* buffer, uint32_t count);
// Writes `count` bytes the same way. False when they do not all go out.
bool WriteFully(std::FILE* stream, const void* buffer, uint32_t count);
