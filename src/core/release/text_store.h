#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// Zero-terminated copies of many short texts, kept in large blocks so that a list of a hundred
// thousand names costs a few allocations rather than one each. A copy never moves, so pointers
// to it stay valid until the store is cleared or destroyed.
class TextStore {
public:
    // Copies the text and a terminating zero; returns where the copy lies.
    const char* Add(std::string_view text);
    void Clear();

private:
    static constexpr size_t kBlockSize = 64 * 1024;

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    size_t left_ = 0;
};
