#include "src/core/release/text_store.h"

#include <algorithm>
#include <cstring>

const char* TextStore::Add(std::string_view text) {
    const size_t needed = text.size() + 1;
    if (needed > left_) {
        // A text longer than a block gets a block of its own size.
        const size_t size = std::max(kBlockSize, needed);
        blocks_.emplace_back(new char[size]);
        next_ = blocks_.back().get();
        left_ = size;
    }
    char* copy = next_;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    next_ += needed;
    left_ -= needed;
    return copy;
}

void TextStore::Clear() {
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
}
