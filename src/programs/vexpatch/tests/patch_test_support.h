#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_registry.h"

// The registry keys the patcher reads and writes, and the helpers that set and read them back as
// the game's installer and the publisher would see them.
namespace patch_registry {

inline constexpr char kGameKey[] = "SOFTWARE\\Ostrelle\\Vantorel";
inline constexpr char kPublisherKey[] = "SOFTWARE\\Palvane\\Vantorel";

using namespace test_registry;

}  // namespace patch_registry

// The names of the three files the patch writes, wherever it writes them.
inline constexpr const char* kPatchedFiles[] = {"vexlaunch.exe", "launcher.gli", "lcmsg.gli"};

// Watches folders where a patch must not write (the current folder, the root of the current
// drive): Added() lists the patch's files that appeared there since construction, and the
// destructor removes them again, so a faulty patch leaves no litter in a drive's root.
class StrayFiles {
public:
    explicit StrayFiles(std::vector<std::filesystem::path> folders);
    ~StrayFiles();
    StrayFiles(const StrayFiles&) = delete;
    StrayFiles& operator=(const StrayFiles&) = delete;

    std::vector<std::string> Added() const;

private:
    std::vector<std::filesystem::path> watched_;  // patch files absent at construction
};
