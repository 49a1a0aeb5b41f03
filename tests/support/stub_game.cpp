// Stands in for the game program in the launcher's run tests: records the command line it was
// started with in command_line.txt beside itself, then ends.
//
// The file appears whole: it is written under another name and renamed, so a test that waits for
// it can read it as soon as it sees it, without guessing when the stand-in has closed it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kRecordName[] = "command_line.txt";
constexpr char kWritingSuffix[] = ".writing";

bool WriteWhole(const std::string& path, const char* text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fputs(text, file) >= 0;
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    char* lastSeparator = std::strrchr(path, '\\');
    if (lastSeparator == nullptr) return 1;
    lastSeparator[1] = '\0';
    const std::string record = std::string(path) + kRecordName;
    const std::string writing = record + kWritingSuffix;
    if (!WriteWhole(writing, GetCommandLineA())) return 1;
    return MoveFileExA(writing.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
