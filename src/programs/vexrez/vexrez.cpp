// vexrez: the rez archive commands of the launcher as a console program, for publishers and
// support staff.
//   vexrez OPTIONS ARCHIVE [FOLDER] [--under-folder-name] [--code-page N]
// Runs one command exactly as the launcher's update would (freshen, sort and info included),
// prints the command's messages on standard output and exits 0, or 1 when the command counted
// an error.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/core/rez/rez_commands.h"
#include "src/core/text/code_page.h"

namespace {

const char kUsage[] =
    "usage: vexrez OPTIONS ARCHIVE [FOLDER] [--under-folder-name] [--code-page N]\n"
    "  OPTIONS  letters: X extract, V view (with C or F: verbose), C create, F freshen,\n"
    "           S sort, I info (the default); Z warn about empty files, L keep letter case\n"
    "  --under-folder-name  create: pack FOLDER below a top directory named after it\n"
    "  --code-page N  the code page of the names: 932 (Japanese) or 0 (plain bytes, the\n"
    "                 default) on Linux; Windows always uses its ANSI code page\n";

// The number after --code-page, when it is one and this build can walk names in it.
bool ChooseCodePageText(const char* text) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 10);
    return *text >= '0' && *text <= '9' && *end == '\0' && number <= 65535 &&
           ChooseCodePage(static_cast<unsigned>(number));
}

void PrintToStandardOutput(const char* text, void*) { std::fputs(text, stdout); }

}  // namespace

int main(int argc, char** argv) {
    const char* positional[3] = {};
    int positionalCount = 0;
    int packUnderFolderName = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--under-folder-name") == 0) {
            packUnderFolderName = 1;
        } else if (std::strcmp(argv[i], "--code-page") == 0) {
            const char* page = i + 1 < argc ? argv[++i] : "";
            if (!ChooseCodePageText(page)) {
                std::fprintf(stderr, "vexrez: code page \"%s\" is not available here (this build "
                             "walks names in code page %u)\n", page, CurrentCodePage().number);
                return 1;
            }
        } else if (positionalCount < 3) {
            positional[positionalCount++] = argv[i];
        } else {
            positionalCount = 4;
        }
    }
    if (positionalCount < 2 || positionalCount > 3) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    SetRezMessageSink(PrintToStandardOutput, nullptr);
    const int result = RunRezCommand(positional[0], positional[1], positional[2], 0,
                                     packUnderFolderName);
    std::fflush(stdout);
    return result < 0 ? 1 : 0;
}
