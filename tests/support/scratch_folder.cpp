/*
 * Makes a uniquely named folder under the system temp folder for a test, optionally makes it the
 * current folder, and removes it with everything inside when the object goes away; the helpers
 * read and write whole files as raw bytes.
 */
#include "tests/support/scratch_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace {

fs::path NewFolderName() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // A random number, the clock value mod 1000000 and an atomic counter keep names apart across
    // runs and threads.
    return fs::temp_directory_path() /
           ("vex-test-" + std::to_string(random()) + "-" + std::to_string(stamp % 1000000) + "-" +
            std::to_string(counter++));
}

}  // namespace

ScratchFolder::ScratchFolder(Enter enter) : path_(NewFolderName()) {
    fs::create_directories(path_);
    if (enter == Enter::Yes) {
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The previous folder is restored first so that the scratch folder is no longer current while
    // it is removed; errors are ignored.
    if (!previous_.empty()) fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

std::string ReadFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteUtf16File(const fs::path& file, const std::wstring& text) {
    // Writes little-endian UTF-16 after its byte order mark: L"A" becomes FF FE 41 00.
    std::string bytes = "\xff\xfe";
    for (const wchar_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    WriteFileBytes(file, bytes);
}
