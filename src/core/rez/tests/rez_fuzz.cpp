// Fuzz target: opens the input as a rez archive, lists it and extracts it into a scratch folder,
// then patches it in place; an archive that opened and was patched must open again.
// The folder is made for each input and removed again after it (libFuzzer ends its runs without
// the exit handlers, so nothing may be left for them to clean up).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "src/core/rez/rez_commands.h"
#include "src/core/rez/rez_patch.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() {
    static const fs::path folder =
        fs::temp_directory_path() / ("vex-rez-fuzz-" + std::to_string(getpid()));
    return folder;
}

// Drops a member and writes one into a new directory: the kinds of change that rewrite listings.
void Patch(const fs::path& archive, bool opened) {
    const fs::path source = Scratch() / "new.dat";
    if (std::FILE* file = std::fopen(source.c_str(), "wb")) {
        std::fputs("new bytes", file);
        std::fclose(file);
    }
    RezPatchChanges changes;
    changes.removed.push_back("A\\B.DAT");
    changes.written.push_back({"A\\NEW\\NEW.DAT", source.string()});
    if (PatchRezArchive(archive.c_str(), changes, nullptr) != RezPatchOutcome::Patched) return;
    if (!opened || RunRezCommand("V", archive.c_str(), nullptr, 0, 0) < 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::error_code ignored;
    fs::create_directories(Scratch(), ignored);
    const fs::path archive = Scratch() / "input.rez";
    const fs::path target = Scratch() / "out";
    if (std::FILE* file = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        const bool opened = RunRezCommand("V", archive.c_str(), nullptr, 0, 0) >= 0;
        RunRezCommand("X", archive.c_str(), target.c_str(), 0, 0);
        Patch(archive, opened);
    }
    fs::remove_all(Scratch(), ignored);
    return 0;
}
