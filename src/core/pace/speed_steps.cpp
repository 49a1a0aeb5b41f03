/*
 * Checks a stored limit against the menu's steps, and writes a step in megabytes a second with at
 * most one decimal.
 */
#include "src/core/pace/speed_steps.h"

#include <cwchar>

bool IsSpeedStep(uint32_t kilobytesPerSecond) {
    for (const uint32_t step : kSpeedSteps)
        if (step == kilobytesPerSecond) return true;
    return false;
}

std::wstring SpeedStepNumber(uint32_t kilobytesPerSecond) {
    wchar_t text[32];
    // Tenths are truncated: 512 gives 5120/1024 = 5, written "0.5"; 20480 gives 200, written "20".
    const uint32_t tenths = kilobytesPerSecond * 10 / 1024;
    if (tenths % 10 == 0)
        std::swprintf(text, 32, L"%u", static_cast<unsigned>(tenths / 10));
    else
        std::swprintf(text, 32, L"%u.%u", static_cast<unsigned>(tenths / 10),
                      static_cast<unsigned>(tenths % 10));
    return text;
}
