// Which catalogue message explains a reported failure: every coded pair and the pairs without one.
#include <gtest/gtest.h>

#include "src/core/log/error_codes.h"

namespace {

constexpr uint32_t Pair(uint32_t high, uint32_t low) { return high * 65536 + low; }

struct ErrorCase {
    uint32_t category;
    uint32_t value;
    int errorCode;  // the number behind "ERROR CODE: 0x", or 0 for no message
};

// Message MSG_(40 + n) carries error code n, so index = 39 + n, up to 0x0012. Code 0x0013 came
// later, after the two button captions MSG_59 and MSG_60: MSG_61.
int IndexOfCode(int errorCode) { return errorCode == 0x13 ? 60 : 39 + errorCode; }

const ErrorCase kCases[] = {
    {8, Pair(0, 1), 1},   {8, Pair(7, 1), 1},   {8, Pair(0xFFFF, 1), 1},
    {8, Pair(1, 2), 2},   {8, Pair(2, 2), 3},   {8, Pair(3, 2), 4},
    {8, Pair(1, 3), 5},   {8, Pair(2, 3), 6},   {8, Pair(3, 3), 7},
    {8, Pair(1, 4), 8},   {8, Pair(2, 4), 9},   {8, Pair(3, 4), 10},
    {8, Pair(4, 4), 11},  {8, Pair(5, 4), 12},  {8, Pair(6, 4), 13},
    {32, 1, 14},          {32, 2, 15},          {32, 3, 16},
    {32, 4, 17},          {32, 5, 18},          {32, Pair(9, 3), 16},
    {32, 6, 0x13},        {32, Pair(2, 6), 0x13},
    // No message: unknown results, a refused HTTP status, unknown stages and problems.
    {8, Pair(0, 2), 0},   {8, Pair(4, 2), 0},   {8, Pair(4, 3), 0},
    {8, Pair(7, 4), 0},   {8, Pair(8, 4), 0},   {8, Pair(0, 4), 0},
    {8, Pair(1, 0), 0},   {8, Pair(1, 5), 0},   {8, 0, 0},
    {32, 0, 0},           {32, 7, 0},           {32, Pair(1, 0), 0},
    {8, 6, 0},
    {7, 6, 0},            {0, Pair(0, 1), 0},   {65536, 1, 0},
};

TEST(ErrorMessageIndex, MapsEveryCodedPairAndNothingElse) {
    for (const ErrorCase& c : kCases) {
        const int expected = c.errorCode == 0 ? kNoErrorMessage : IndexOfCode(c.errorCode);
        EXPECT_EQ(ErrorMessageIndex(c.category, c.value), expected)
            << "category " << c.category << ", value " << (c.value >> 16) << " x 65536 + "
            << (c.value & 0xFFFF);
    }
}

}  // namespace
