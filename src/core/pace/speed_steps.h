#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The speed limits the player chooses from in the window's menu, in kilobytes (1,024 bytes) a
// second, lowest first; 0 is no limit. What is stored for the player is one of these or nothing:
// any program of the player's can write there, so another value is not taken.
inline constexpr uint32_t kSpeedSteps[] = {0, 512, 1024, 2048, 5120, 10240, 20480};
inline constexpr size_t kSpeedStepCount = sizeof kSpeedSteps / sizeof kSpeedSteps[0];

bool IsSpeedStep(uint32_t kilobytesPerSecond);
inline uint64_t BytesPerSecondOf(uint32_t kilobytesPerSecond) {
    return uint64_t{kilobytesPerSecond} * 1024;
}
// A step as the menu and the status line write it in megabytes a second: "0.5", "1", "20".
std::wstring SpeedStepNumber(uint32_t kilobytesPerSecond);
