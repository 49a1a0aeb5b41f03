/*
 * Next asks for more than the buffered bytes only while the layer's buffer is full.
 */
#include "src/core/pace/read_sizer.h"

#include <algorithm>

uint64_t ReadSizer::Next(uint64_t buffered, uint64_t most) const {
    const uint64_t size = buffered >= kLayerBuffer ? std::max(next_, buffered) : buffered;
    return std::min(size, most);
}

void ReadSizer::Took(uint64_t bytes, uint64_t milliseconds) {
    // For example, a quick full read of 16384 bytes sets next_ to 32768, and the growth stops at
    // kMostRead.
    next_ = milliseconds <= kQuickMilliseconds && bytes >= kLayerBuffer
                ? std::min(std::max(next_, bytes) * 2, kMostRead)
                : kLayerBuffer;
}
