/*
 * Implements StrayFiles. At construction it notes which of the patched file names are absent from
 * each watched folder. Added reports those that exist now, and the destructor deletes them,
 * ignoring any errors.
 */
#include "src/programs/vexpatch/tests/patch_test_support.h"

StrayFiles::StrayFiles(std::vector<std::filesystem::path> folders) {
    for (const auto& folder : folders) {
        for (const char* name : kPatchedFiles) {
            if (!std::filesystem::exists(folder / name)) watched_.push_back(folder / name);
        }
    }
}

StrayFiles::~StrayFiles() {
    std::error_code ignored;
    for (const auto& file : watched_) std::filesystem::remove(file, ignored);
}

std::vector<std::string> StrayFiles::Added() const {
    std::vector<std::string> added;
    for (const auto& file : watched_) {
        if (std::filesystem::exists(file)) added.push_back(file.string());
    }
    return added;
}
