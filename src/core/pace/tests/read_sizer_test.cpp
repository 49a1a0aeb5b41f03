// The size of each read as a line's pace changes: large reads while bytes come faster than they
// are read, reads of what is there as soon as they do not.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "src/core/pace/read_sizer.h"

namespace {

struct Read {
    uint64_t buffered;      // what the layer reports
    uint64_t most;          // the read's bound
    uint64_t expected;      // what the read asks for
    uint64_t milliseconds;  // what it took (it brings what it asked for)
};

struct Case {
    const char* what;
    std::vector<Read> reads;
};

constexpr uint64_t kFull = ReadSizer::kLayerBuffer;
constexpr uint64_t kAll = UINT64_MAX;

const Case kCases[] = {
    {"a fast line doubles the reads up to the most",
     {{kFull, kAll, kFull, 0}, {kFull, kAll, 2 * kFull, 0}, {kFull, kAll, 4 * kFull, 1},
      {kFull, kAll, 8 * kFull, 0}, {kFull, kAll, 16 * kFull, 2}, {kFull, kAll, 32 * kFull, 3},
      {kFull, kAll, 64 * kFull, 5}, {kFull, kAll, 128 * kFull, 9}, {kFull, kAll, 128 * kFull, 9}}},
    {"a slow line reads what is there",
     {{100, kAll, 100, 0}, {3000, kAll, 3000, 0}, {kFull - 1, kAll, kFull - 1, 0}}},
    {"a read that waited starts again from the buffer",
     {{kFull, kAll, kFull, 0}, {kFull, kAll, 2 * kFull, 0}, {kFull, kAll, 4 * kFull, 50},
      {kFull, kAll, kFull, 0}}},
    {"a buffer that is not full starts again from what is there",
     {{kFull, kAll, kFull, 0}, {kFull, kAll, 2 * kFull, 0}, {500, kAll, 500, 0},
      {kFull, kAll, kFull, 0}}},
    {"the bound holds: the rest of the answer, the pace's allowance",
     {{kFull, kAll, kFull, 0}, {kFull, 5000, 5000, 0}, {kFull, kAll, kFull, 0},
      {kFull, 3 * kFull, 2 * kFull, 0}}},
};

TEST(ReadSizer, ReadsFollowTheLine) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ReadSizer sizer;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            const Read& read = c.reads[i];
            const uint64_t size = sizer.Next(read.buffered, read.most);
            EXPECT_EQ(size, read.expected) << "read " << i;
            sizer.Took(size, read.milliseconds);
        }
    }
}

}  // namespace
