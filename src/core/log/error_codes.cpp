#include "src/core/log/error_codes.h"

#include "src/core/codes/launcher_notify.h"

namespace {

struct StageMessages {
    uint32_t stage;
    uint32_t results;     // results 1 to this have a message
    int firstIndex;       // index of result 1's message
};

// The download stages in order: each stage's results follow on from the one before.
constexpr StageMessages kNetworkMessages[] = {
    {kStageConnect, 3, 41},
    {kStageRequest, 3, 44},
    {kStageDownload, 6, 47},
};
constexpr int kPrepareIndex = 40;
constexpr int kFirstVersionInfoIndex = 53;
constexpr uint32_t kVersionInfoProblems = kLatestBadCurrent;

int NetworkMessageIndex(uint32_t stage, uint32_t result) {
    if (stage == kStagePrepare) return kPrepareIndex;  // preparing has no result number
    for (const StageMessages& entry : kNetworkMessages) {
        if (entry.stage == stage && result >= 1 && result <= entry.results)
            return entry.firstIndex + static_cast<int>(result - 1);
    }
    return kNoErrorMessage;
}

}  // namespace

int ErrorMessageIndex(uint32_t category, uint32_t value) {
    const uint32_t low = value & 0xFFFF;
    const uint32_t high = value >> 16;
    switch (category) {
        case kNotifyNetworkFailure:
            return NetworkMessageIndex(low, high);
        case kNotifyVersionInfoFaulty:
            if (low >= 1 && low <= kVersionInfoProblems)
                return kFirstVersionInfoIndex + static_cast<int>(low - 1);
            if (low == kReleaseRefused) return kReleaseRefusedIndex;
            return kNoErrorMessage;
    }
    return kNoErrorMessage;
}
