#pragma once

#include <cstdint>

// How much the next read of an answer asks for. Every read costs the HTTP layer about the same
// whatever its size (under Wine about a tenth of a millisecond), so a fast line wants few, large
// reads; a slow one wants reads of what has arrived, so that the stop question and the player's
// pause follow within a fraction of a second. The HTTP layer reports what it holds of its own,
// at most one buffer of kLayerBuffer bytes: a full buffer means bytes come faster than they are
// read. While they do and each read has come back quickly, the next read asks for twice the last
// (up to kMostRead); a read that waited, or a buffer that is not full, starts again from what is
// there. So a read waits on the line for no longer than about twice what a read just took.
// Time is handed in by the caller, in milliseconds.
class ReadSizer {
public:
    static constexpr uint64_t kLayerBuffer = 8192;
    static constexpr uint64_t kMostRead = 1 << 20;
    static constexpr uint64_t kQuickMilliseconds = 20;

    // The size of the next read, with `buffered` what the HTTP layer reports waiting (at least 1)
    // and `most` what the read may take at most (the rest of the answer, the pace's allowance,
    // the buffer).
    uint64_t Next(uint64_t buffered, uint64_t most) const;
    // The last read brought `bytes` and took `milliseconds`, its wait for the layer included.
    void Took(uint64_t bytes, uint64_t milliseconds);

private:
    uint64_t next_ = kLayerBuffer;
};
