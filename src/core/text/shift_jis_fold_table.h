#pragma once

#include <cstddef>
#include <cstdint>

// A two-byte character of code page 932 (lead << 8 | second byte) and the canonical code that
// stands for every spelling Windows takes as the same character without regard to case.
struct ShiftJisFold {
    uint16_t code;
    uint16_t canonical;
};

// Every character whose code is not its canonical one, by rising code. Generated.
extern const ShiftJisFold kShiftJisFolds[];
extern const size_t kShiftJisFoldCount;
