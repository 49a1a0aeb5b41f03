// Fuzz target: opens the input as a rez archive, lists it and extracts it into a scratch folder
// that is emptied after every input and removed at exit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "launcher/rez/rez_commands.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("vex-rez-fuzz-" + std::to_string(getpid()));
        fs::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Scratch(), ignored);
        });
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path archive = Scratch() / "input.rez";
    const fs::path target = Scratch() / "out";
    {
        std::FILE* file = std::fopen(archive.c_str(), "wb");
        if (file == nullptr) return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    RunRezCommand("V", archive.c_str(), nullptr, 0, 0);
    RunRezCommand("X", archive.c_str(), target.c_str(), 0, 0);
    std::error_code ignored;
    fs::remove_all(target, ignored);
    return 0;
}
