// Times what the update's planning does with two version documents: load the installed and the
// latest gvi.dat, then look up every file of the latest lists in the installed ones.
//   gvi_bench generate FILES FOLDER    writes FOLDER/installed.dat and FOLDER/latest.dat
//   gvi_bench plan INSTALLED LATEST    loads both, plans, prints the times
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/core/release/version_info_document.h"

namespace {

constexpr int kRezSections = 40;

// One document of `files` entries: a fifth in FILES, the rest over the REZ sections. The latest
// copy changes every 20th stamp, drops every 97th file and adds every 89th.
void WriteDocument(const std::string& path, int files, bool latest) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::exit(1);
    std::fprintf(out, "[GAME_VERSION]\r\nCOUNT=1\r\nCURR=%d\r\n", latest ? 1053 : 1052);
    std::fprintf(out, "[GAME_INFO]\r\nCOUNT=2\r\nFULLUPDATE=2\r\nEXECUTABLE=Vantorel.exe\r\n");
    for (int section = -1; section < kRezSections; ++section) {
        std::string lines;
        int count = 0;
        for (int file = 0; file < files; ++file) {
            const int home = file % 5 == 0 ? -1 : file % kRezSections;
            if (home != section) continue;
            if (latest && file % 97 == 0) continue;
            const bool added = file % 89 == 0;
            if (added && !latest) continue;
            const int stamp = latest && file % 20 == 0 ? 2 : 1;
            char line[256];
            if (section < 0) {
                std::snprintf(line, sizeof line, "%d=.\\Data\\Folder%03d\\file%07d.dat.cab|%d|%d\r\n",
                              count, file % 300, file, stamp, file);
            } else {
                std::snprintf(line, sizeof line,
                              "%d=.\\game\\Archive%02d\\Sub%02d\\item%07d.res.cab|%d|%d\r\n", count,
                              section, file % 50, file, stamp, file);
            }
            lines += line;
            ++count;
        }
        if (section < 0) {
            std::fprintf(out, "[FILES]\r\nCOUNT=%d\r\n%s", count, lines.c_str());
        } else {
            std::fprintf(out, "[REZ_Archive%02d]\r\nCOUNT=%d\r\nVERSION=1\r\n%s", section, count + 1,
                         lines.c_str());
        }
    }
    std::fclose(out);
}

// The matching of the update's planning: mark everything, then keep what both lists name with
// equal stamps.
int Plan(VersionInfoDocument& installed, VersionInfoDocument& latest) {
    for (VersionInfoDocument* document : {&installed, &latest}) {
        for (int index = 0; index < document->SectionCount(); ++index) {
            document->SectionAt(index)->SetAllFileStates(document == &latest ? 2 : 1);
        }
    }
    int fetch = 0;
    for (int index = 0; index < latest.SectionCount(); ++index) {
        VersionInfoSection* next = latest.SectionAt(index);
        if ((next->Type() & SectionHasFileList) == 0) continue;
        VersionInfoSection* now = installed.FindSection(next->Name());
        if (now == nullptr) continue;
        for (int file = 0; file < next->FileCount(); ++file) {
            FileListEntry* want = next->FileAt(file);
            FileListEntry* have = now->FindFile(want->name);
            if (have == nullptr) continue;
            have->state = 0;
            if (have->stamp == want->stamp) want->state = 0;
        }
        for (int file = 0; file < next->FileCount(); ++file) fetch += next->FileAt(file)->state != 0;
    }
    return fetch;
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) {
        const int files = std::atoi(argv[2]);
        WriteDocument(std::string(argv[3]) + "/installed.dat", files, false);
        WriteDocument(std::string(argv[3]) + "/latest.dat", files, true);
        return 0;
    }
    if (mode != "plan" || argc != 4) {
        std::fprintf(stderr, "usage: gvi_bench generate FILES FOLDER | plan INSTALLED LATEST\n");
        return 2;
    }
    VersionInfoDocument installed;
    VersionInfoDocument latest;
    const auto start = std::chrono::steady_clock::now();
    if (installed.Load(argv[2]) == 0 || latest.Load(argv[3]) == 0) {
        std::fprintf(stderr, "gvi_bench: a document did not load\n");
        return 1;
    }
    const auto loaded = std::chrono::steady_clock::now();
    const int fetch = Plan(installed, latest);
    const auto planned = std::chrono::steady_clock::now();
    std::printf("load %.4f s  match %.4f s  fetch %d\n", Seconds(loaded - start),
                Seconds(planned - loaded), fetch);
    return 0;
}
