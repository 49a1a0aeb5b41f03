#include "src/window/shell/game_command_line.h"

#include <cstdio>
#include <cstring>

#include "src/protocol/launcher_settings.h"

namespace {

// The program's name is held in a 64-byte field: a longer one is cut there.
constexpr size_t kExecutableField = 64;

// The program name comes from the download host and is run: it must stay a program of the game
// folder and must not close the quotes around it. An absolute name, a drive, a ".." step or a
// double quote makes it count as not given.
bool IsUsableProgramName(const char* name) {
    if (std::strlen(name) < 2) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == ':' || c == '"') return false;
    }
    // ".." as a whole component, between separators or at either end.
    for (const char* p = std::strstr(name, ".."); p != nullptr; p = std::strstr(p + 1, "..")) {
        const bool startsComponent = p == name || p[-1] == '\\' || p[-1] == '/';
        const bool endsComponent = p[2] == '\0' || p[2] == '\\' || p[2] == '/';
        if (startsComponent && endsComponent) return false;
    }
    return true;
}

}  // namespace

size_t ComposeGameCommandLine(const char* executable, char* commandLine, size_t size) {
    char given[kExecutableField];
    std::snprintf(given, sizeof given, "%s", executable);
    const char* program = IsUsableProgramName(given) ? given : kDefaultGameProgram;
    const int length = std::snprintf(
        commandLine, size, "\"%s\\%s\" +Service \"Ostrelle_JPN\" %s \"%s\" +ServerPort %u",
        gSettings.moduleFolder, program, gSettings.lobbyIsIp ? "+ServerIP" : "+ServerDomain",
        gSettings.lobbyServer, static_cast<unsigned>(gSettings.serverPort));
    if (length < 0 || static_cast<size_t>(length) >= size) return 0;
    return static_cast<size_t>(length);
}
