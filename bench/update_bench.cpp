// Times one whole file-by-file update as the launcher runs it: StartUpdateGame on the two loaded
// version documents, against a real download host, while a message-only window of this thread
// (the launcher window's stand-in) stamps every WM_LAUNCHER_NOTIFY post as it arrives. The
// update marks its phases with posts, so the stamps split the run. Run by update_bench.sh.
//   update_bench GAME_FOLDER TEMP_FOLDER HOST PATH GAME_NAME
// The installed gvi.dat lies in GAME_FOLDER, the downloaded one in TEMP_FOLDER. Prints one
// "name value" line each, times in seconds:
//   final CODE VALUE     the update's last post (4 0 on success)
//   load S               loading both documents (the version check's work, not the update's)
//   total S              StartUpdateGame until the final post arrived
//   plan S               until "connecting" (9, MSG_8): marking, CompareFileLists, thread start
//   connect S            until "reading the list" (9, MSG_9)
//   count S              until the download total (1, n): counting the files to fetch
//   download S           until "updating" (9, MSG_15): every cabinet downloaded
//   unpack S             from each "Unpacking" text to the post after it (rez X)
//   pack S               from each "Packing" text to the post after it (rez C and the move)
//   extract S            the rest of "updating" to (13, 0): cabinets, deletes, loose files
//   finish S             (13, 0) to the final post: recording gvi.dat
//   files N              files downloaded
//   packed N             archives rebuilt (REZ sections the update left marked)
//   unpacked N           of those, the ones unpacked first (installed before)
// Built twice from this file: update_bench (unkeyed) and update_bench_keyed, which carries the
// bench's publisher key and so checks the release as a keyed launcher does. The keyed one first
// accepts TEMP_FOLDER\game.manifest as the version check would have (not timed), then prints
//   keyed 1              and   manifest S   accepting the manifest (the version check's work)
//   startup S            and   damaged N    the start-up check of the installed game (sizes of
//                                           every file and archive member, the program's hash)
// With VEX_LIST_POSTS set it also lists every post and its stamp on the error output.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/messages/launcher_log.h"
#include "launcher/net/publisher_keys.h"
#include "launcher/net/release_check.h"
#include "launcher/net/version_check.h"
#include "launcher/protocol/launcher_notify.h"
#include "launcher/protocol/posted_text.h"
#include "launcher/update/shared_version_info.h"
#include "launcher/update/update_game.h"

namespace {

constexpr UINT kGiveUpMilliseconds = 10 * 60 * 1000;

struct Arrival {
    uint32_t code;
    uint32_t value;
    std::string text;  // code 11: taken on arrival, as the launcher window does
    LONGLONG at;
};

std::vector<Arrival> gArrivals;

LONGLONG Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LAUNCHER_NOTIFY) return DefWindowProcA(window, message, wParam, lParam);
    Arrival arrival{static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), {}, Now()};
    if (arrival.code == kNotifyText) {
        arrival.value = 0;  // an address
        const std::unique_ptr<char[]> text = TakePostedText(static_cast<uintptr_t>(lParam));
        if (text != nullptr) arrival.text = text.get();
    }
    gArrivals.push_back(std::move(arrival));
    return 0;
}

HWND MakeWindow() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Record;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VexUpdateBench";
    RegisterClassExA(&windowClass);
    return CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
}

bool FinalArrived() { return !gArrivals.empty() && IsFinalNotifyCode(gArrivals.back().code); }

// Handles this thread's messages until the update's final post, or gives up.
bool WaitForFinal() {
    const ULONGLONG deadline = GetTickCount64() + kGiveUpMilliseconds;
    while (!FinalArrived()) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        if (FinalArrived()) break;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                  QS_ALLINPUT);
    }
    return true;
}

// The first arrival from `from` on with `code`, or the end.
size_t FindCode(uint32_t code, size_t from) {
    for (size_t i = from; i < gArrivals.size(); ++i)
        if (gArrivals[i].code == code) return i;
    return gArrivals.size();
}

// The first stage post (9) of the catalogue text `index` from `from` on, or the end.
size_t FindStage(uint32_t index, size_t from) {
    for (size_t i = from; i < gArrivals.size(); ++i)
        if (gArrivals[i].code == kNotifyStage && gArrivals[i].value == index << 16) return i;
    return gArrivals.size();
}

// The time from each text post in [from, to) that begins with `prefix` to the post after it.
// A text is read on arrival from the update's one buffer: a post handled just after the next
// text was written reads that text too, so only the last text post that reads it is the
// announcement itself.
LONGLONG TimeAfterTexts(const char* prefix, size_t from, size_t to) {
    LONGLONG sum = 0;
    for (size_t i = from; i < to && i + 1 < gArrivals.size(); ++i) {
        const Arrival& a = gArrivals[i];
        if (a.code != kNotifyText || a.text.rfind(prefix, 0) != 0) continue;
        const size_t nextText = FindCode(kNotifyText, i + 1);
        if (nextText < gArrivals.size() && gArrivals[nextText].text == a.text) continue;
        sum += gArrivals[i + 1].at - a.at;
    }
    return sum;
}

void PrintPhases(LONGLONG start, double frequency) {
    const auto seconds = [frequency](LONGLONG ticks) {
        return static_cast<double>(ticks) / frequency;
    };
    const size_t end = gArrivals.size() - 1;
    const size_t connecting = FindStage(7, 0);  // MSG_8
    const size_t reading = FindStage(8, connecting);  // MSG_9
    const size_t total = FindCode(kNotifyProgressTotal, reading);
    const size_t updating = FindStage(14, total);  // MSG_15
    const size_t settings = FindCode(kNotifyWriteSettings, updating);
    if (settings > end) return;  // ended early: only the total means something
    const auto at = [](size_t i) { return gArrivals[i].at; };
    const LONGLONG unpack = TimeAfterTexts("Unpacking ", updating, settings);
    const LONGLONG pack = TimeAfterTexts("Packing ", updating, settings);
    std::printf("plan %.6f\n", seconds(at(connecting) - start));
    std::printf("connect %.6f\n", seconds(at(reading) - at(connecting)));
    std::printf("count %.6f\n", seconds(at(total) - at(reading)));
    std::printf("download %.6f\n", seconds(at(updating) - at(total)));
    std::printf("unpack %.6f\n", seconds(unpack));
    std::printf("pack %.6f\n", seconds(pack));
    std::printf("extract %.6f\n", seconds(at(settings) - at(updating) - unpack - pack));
    std::printf("finish %.6f\n", seconds(at(end) - at(settings)));
    std::printf("files %u\n", gArrivals[total].value);
}

// The archives the update rebuilt and, of those, the ones it unpacked first: the REZ sections
// of the downloaded document that kept a file marked, with and without an installed section.
void PrintArchives() {
    int rebuilt = 0;
    int unpacked = 0;
    VersionInfoDocument& latest = LatestVersionInfo();
    for (int i = 0; i < latest.SectionCount(); ++i) {
        const VersionInfoSection& section = *latest.SectionAt(i);
        if ((section.Type() & SectionRez) == 0 || !section.HasMarkedFiles()) continue;
        ++rebuilt;
        if (InstalledVersionInfo().FindSection(section.Name()) != nullptr) ++unpacked;
    }
    std::printf("packed %d\nunpacked %d\n", rebuilt, unpacked);
}

// Every post with its stamp, on the error output: to see where a phase's time went.
void ListPosts(LONGLONG start, double frequency) {
    for (const Arrival& a : gArrivals)
        std::fprintf(stderr, "%10.6f %5u %8u %s\n", static_cast<double>(a.at - start) / frequency,
                     a.code, a.value, a.text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: update_bench GAME_FOLDER TEMP_FOLDER HOST PATH GAME_NAME\n");
        return 2;
    }
    const char* game = argv[1];
    const char* temp = argv[2];
    const HWND window = MakeWindow();
    if (window == nullptr) {
        std::fprintf(stderr, "update_bench: no window\n");
        return 1;
    }
    OpenLauncherLog();  // the launcher writes its log while it updates

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double ticks = static_cast<double>(frequency.QuadPart);
    const std::string installed = std::string(game) + "\\gvi.dat";
    const std::string latest = std::string(temp) + "\\gvi.dat";
    const LONGLONG loading = Now();
    if (!InstalledVersionInfo().Load(installed.c_str()) ||
        !LatestVersionInfo().Load(latest.c_str())) {
        std::fprintf(stderr, "update_bench: a gvi.dat does not load\n");
        return 1;
    }
    std::printf("load %.6f\n", static_cast<double>(Now() - loading) / ticks);
    if (LauncherIsKeyed()) {
        // As the version check leaves it: accepted, in memory. Not "from the host": the bench's
        // prefix keeps no sequence.
        const std::string manifest = std::string(temp) + "\\game.manifest";
        const LONGLONG accepting = Now();
        if (AcceptManifestFile(manifest.c_str(), ManifestKind::Game, false,
                               &LatestGameManifest()) != ManifestCheck::Accepted) {
            std::fprintf(stderr, "update_bench: game.manifest refused (see launcher.log)\n");
            return 1;
        }
        std::printf("keyed 1\nmanifest %.6f\n", static_cast<double>(Now() - accepting) / ticks);
        // The start-up check that a keyed launcher runs on a current game, here on the installed
        // one before it is updated: sizes of the plain files and of every archive member from the
        // archives' listings, and the game program's hash.
        const LONGLONG checking = Now();
        const size_t damaged = FindDamagedInstalledFiles(game, LatestGameManifest(), false);
        std::printf("startup %.6f\ndamaged %u\n", static_cast<double>(Now() - checking) / ticks,
                    static_cast<unsigned>(damaged));
        DamagedInstalledFiles().clear();  // the update below is the plain one
    }

    const LONGLONG start = Now();
    StartUpdateGame(window, game, temp, argv[5], argv[3], 0, argv[4], "", "");
    if (!WaitForFinal()) {
        std::fprintf(stderr, "update_bench: no final post\n");
        return 1;
    }
    CloseLauncherLog();
    const Arrival& last = gArrivals.back();
    std::printf("final %u %u\n", last.code, last.value);
    std::printf("total %.6f\n", static_cast<double>(last.at - start) / ticks);
    PrintPhases(start, ticks);
    PrintArchives();
    if (std::getenv("VEX_LIST_POSTS") != nullptr) ListPosts(start, ticks);
    return last.code == kNotifyGameUpdated ? 0 : 1;
}
