// Stands in for the game program in the launcher's run tests: records the command line it was
// started with in command_line.txt beside itself, then ends.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    char* lastSeparator = std::strrchr(path, '\\');
    if (lastSeparator == nullptr) return 1;
    std::snprintf(lastSeparator + 1, sizeof path - (lastSeparator + 1 - path), "%s",
                  "command_line.txt");
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 1;
    std::fputs(GetCommandLineA(), file);
    return std::fclose(file) == 0 ? 0 : 1;
}
