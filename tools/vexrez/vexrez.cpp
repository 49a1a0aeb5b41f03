// vexrez: the rez archive commands of the launcher as a console program, for publishers and
// support staff.
//   vexrez OPTIONS ARCHIVE [FOLDER] [--under-folder-name]
// Runs one command exactly as the launcher's update would (freshen, sort and info included),
// prints the command's messages on standard output and exits 0, or 1 when the command counted
// an error.
#include <cstdio>
#include <cstring>

#include "launcher/rez/rez_commands.h"

namespace {

const char kUsage[] =
    "usage: vexrez OPTIONS ARCHIVE [FOLDER] [--under-folder-name]\n"
    "  OPTIONS  letters: X extract, V view (with C or F: verbose), C create, F freshen,\n"
    "           S sort, I info (the default); Z warn about empty files, L keep letter case\n"
    "  --under-folder-name  create: pack FOLDER below a top directory named after it\n";

void PrintToStandardOutput(const char* text, void*) { std::fputs(text, stdout); }

}  // namespace

int main(int argc, char** argv) {
    const char* positional[3] = {};
    int positionalCount = 0;
    int packUnderFolderName = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--under-folder-name") == 0) {
            packUnderFolderName = 1;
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
