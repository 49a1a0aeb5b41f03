// Times one whole file-by-file update as the launcher runs it: StartUpdateGame on the two loaded
// version documents, against a real download host, while a message-only window of this thread
// (the launcher window's stand-in) stamps every WM_LAUNCHER_NOTIFY post as it arrives. The
// update marks its phases with posts, so the stamps split the run. Run by update_bench.sh.
//   update_bench GAME_FOLDER TEMP_FOLDER HOST PATH GAME_NAME
// The installed gvi.dat lies in GAME_FOLDER, the downloaded one in TEMP_FOLDER. With
// VEX_BENCH_REBUILD=1 in the environment every archive the update touches is unpacked and packed
// whole (the rebuild path) instead of patched in place; with VEX_BENCH_DISK=1 a thread samples
// the game disk's free space during the update (not by default: it asks Wine's server about
// every millisecond, which the other figures should not pay for). Prints one "name value" line
// each, times in seconds:
//   final CODE VALUE     the update's last post (4 0 on success)
//   load S               loading both documents (the version check's work, not the update's)
//   total S              StartUpdateGame until the final post arrived
//   plan S               until "connecting" (9, MSG_8): marking, CompareFileLists, thread start
//   connect S            until "reading the list" (9, MSG_9)
//   count S              until the download total (1, n): counting the files to fetch
//   download S           until "updating" (9, MSG_15): every cabinet downloaded
//   patch S              from each "Patching" text to the post after it (the archive patched)
//   unpack S             from each "Unpacking" text to the post after it (rez X)
//   pack S               from each "Packing" text to the post after it (rez C and the move)
//   extract S            the rest of "updating" to (13, 0): cabinets, deletes, loose files
//   finish S             (13, 0) to the final post: recording gvi.dat
//   files N              files downloaded
//   patched N            "Patching" texts: archives patched in place
//   repacked N           "Packing" texts: archives packed whole
//   packed N             archives rebuilt (REZ sections the update left marked)
//   unpacked N           of those, the ones unpacked first (installed before)
//   written N            bytes this process sent to files during the update (write_bytes of
//                        /proc/PID/io: every file write, counted as the pages it dirtied; PID
//                        is this program's Linux process, VEX_BENCH_UNIX_PID)
//   write_calls N        bytes passed to write calls of any kind (wchar: with the pipe to the
//                        wine server and the standard output)
//   free_before N        VEX_BENCH_DISK=1: free space of the game folder's disk before the update
//   peak_extra N         and that free space less its least value during the update
// Built twice from this file: update_bench (unkeyed) and update_bench_keyed, which carries the
// bench's publisher key and so checks the release as a keyed launcher does. The keyed one first
// accepts TEMP_FOLDER\game.manifest as the version check would have (not timed), then prints
//   keyed 1              and   manifest S   accepting the manifest (the version check's work)
//   startup S            and   damaged N    the start-up check of the installed game (sizes of
//                                           every file and archive member, the program's hash)
// With VEX_LIST_POSTS set it also lists every post and its stamp on the error output.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/core/base/handles_win32.h"
#include "src/core/codes/launcher_notify.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/shared_version_info.h"
#include "src/helpers/download/http_downloader.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/release_check.h"
#include "src/protocol/launcher_settings.h"
#include "src/protocol/posted_text.h"
#include "src/tasks/update_game.h"
#include "src/tasks/update_packing.h"
#include "src/tasks/version_check.h"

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

struct TextPhase {
    LONGLONG ticks = 0;
    int count = 0;  // announcements
};

// The time from each text post in [from, to) that begins with `prefix` to the post after it.
// A text is read on arrival from the update's one buffer: a post handled just after the next
// text was written reads that text too, so only the last text post that reads it is the
// announcement itself.
TextPhase TimeAfterTexts(const char* prefix, size_t from, size_t to) {
    TextPhase phase;
    for (size_t i = from; i < to && i + 1 < gArrivals.size(); ++i) {
        const Arrival& a = gArrivals[i];
        if (a.code != kNotifyText || a.text.rfind(prefix, 0) != 0) continue;
        const size_t nextText = FindCode(kNotifyText, i + 1);
        if (nextText < gArrivals.size() && gArrivals[nextText].text == a.text) continue;
        phase.ticks += gArrivals[i + 1].at - a.at;
        ++phase.count;
    }
    return phase;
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
    const TextPhase patch = TimeAfterTexts("Patching ", updating, settings);
    const TextPhase unpack = TimeAfterTexts("Unpacking ", updating, settings);
    const TextPhase pack = TimeAfterTexts("Packing ", updating, settings);
    std::printf("plan %.6f\n", seconds(at(connecting) - start));
    std::printf("connect %.6f\n", seconds(at(reading) - at(connecting)));
    std::printf("count %.6f\n", seconds(at(total) - at(reading)));
    std::printf("download %.6f\n", seconds(at(updating) - at(total)));
    std::printf("patch %.6f\n", seconds(patch.ticks));
    std::printf("unpack %.6f\n", seconds(unpack.ticks));
    std::printf("pack %.6f\n", seconds(pack.ticks));
    std::printf("extract %.6f\n",
                seconds(at(settings) - at(updating) - patch.ticks - unpack.ticks - pack.ticks));
    std::printf("finish %.6f\n", seconds(at(end) - at(settings)));
    std::printf("files %u\n", gArrivals[total].value);
    std::printf("patched %d\nrepacked %d\n", patch.count, pack.count);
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

// This process's I/O counters from Linux's /proc/PID/io, read through Wine's drive Z: (the root).
// Not /proc/self: Wine's server opens files for its clients, so there "self" is the server. The
// script starts wine64 from a shell that passes its own process id, VEX_BENCH_UNIX_PID, and then
// becomes wine64, which becomes this program: /proc/PID/comm, which Wine sets to the program's
// name, confirms it. The counters are the whole process's, every thread's: what the kernel
// counted, not an estimate from sizes.
struct IoCounters {
    uint64_t writeCalls = 0;  // wchar: bytes passed to write calls, pipes and sockets included
    uint64_t written = 0;     // write_bytes: file pages dirtied, bound for the disk
};

bool ReadProcFile(const std::string& name, std::string& text) {
    const UniqueFile file(CreateFileA(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
    if (!file) return false;
    char buffer[1024];
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
    text.assign(1, '\n');  // every label then follows a line break
    text.append(buffer, got);
    return true;
}

uint64_t CounterAfter(const std::string& text, const char* label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return 0;
    return std::strtoull(text.c_str() + at + std::strlen(label), nullptr, 10);
}

// This program's folder of /proc as Wine names it (Z:\proc\PID\ ), or "" when it is not known
// (told on the error output).
std::string ProcFolder() {
    const char* pid = std::getenv("VEX_BENCH_UNIX_PID");
    if (pid == nullptr) return "";
    const std::string folder = std::string("Z:\\proc\\") + pid + "\\";
    std::string name;
    if (!ReadProcFile(folder + "comm", name) || name.find("\nupdate_bench") != 0) {
        std::fprintf(stderr, "update_bench: process %s is not this program (%s)\n", pid,
                     name.c_str() + (name.empty() ? 0 : 1));
        return "";
    }
    return folder;
}

bool ReadIoCounters(const std::string& procFolder, IoCounters& counters) {
    std::string text;
    if (procFolder.empty() || !ReadProcFile(procFolder + "io", text) ||
        text.find("\nwrite_bytes: ") == std::string::npos)
        return false;
    counters.writeCalls = CounterAfter(text, "\nwchar: ");
    counters.written = CounterAfter(text, "\nwrite_bytes: ");
    return true;
}

// Samples the free space of a folder's disk on a thread of its own (the window thread keeps
// stamping posts) until stopped: the update's peak use of the disk is the free space before less
// the least free space seen. The bench gives the game and its temporary folder a disk of their
// own, so that no other writer on the machine counts.
class FreeSpaceSampler {
public:
    explicit FreeSpaceSampler(const char* folder)
        : folder_(folder), ok_(FreeSpace(before_)), least_(before_), thread_([this] { Run(); }) {}
    ~FreeSpaceSampler() { Stop(); }
    FreeSpaceSampler(const FreeSpaceSampler&) = delete;
    FreeSpaceSampler& operator=(const FreeSpaceSampler&) = delete;

    // False when the free space could not be read.
    bool PeakUse(uint64_t& before, uint64_t& bytes) {
        Stop();
        before = before_;
        bytes = before_ - least_;
        return ok_;
    }

private:
    bool FreeSpace(uint64_t& bytes) const {
        ULARGE_INTEGER free{};
        if (!GetDiskFreeSpaceExA(folder_.c_str(), nullptr, nullptr, &free)) return false;
        bytes = free.QuadPart;
        return true;
    }
    void Sample() {
        uint64_t now = 0;
        if (!FreeSpace(now)) ok_ = false;
        else least_ = std::min(least_, now);
    }
    void Run() {
        while (!stop_.load()) {
            Sample();
            Sleep(1);
        }
    }
    void Stop() {
        stop_ = true;
        if (!thread_.joinable()) return;
        thread_.join();
        Sample();
    }

    const std::string folder_;
    uint64_t before_ = 0;
    bool ok_;
    uint64_t least_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// VEX_BENCH_TRANSFERS: files downloaded at a time (default: the launcher's).
uint32_t Transfers() {
    const char* value = std::getenv("VEX_BENCH_TRANSFERS");
    return value != nullptr ? static_cast<uint32_t>(std::atoi(value)) : kDefaultParallelDownloads;
}

bool EnvironmentSays(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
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
        FindDamagedInstalledFiles(game, LatestGameManifest(), DamageScan::Sizes);
        const size_t damaged = DamagedInstalledFiles().size();
        std::printf("startup %.6f\ndamaged %u\n", static_cast<double>(Now() - checking) / ticks,
                    static_cast<unsigned>(damaged));
        DamagedInstalledFiles().clear();  // the update below is the plain one
    }

    if (EnvironmentSays("VEX_BENCH_REBUILD")) SetInPlacePatching(false);
    if (EnvironmentSays("VEX_BENCH_ONE_CONNECTION_PER_FILE")) SetPersistentConnections(false);
    const std::string procFolder = ProcFolder();
    IoCounters before;
    const bool counted = ReadIoCounters(procFolder, before);
    std::optional<FreeSpaceSampler> disk;
    if (EnvironmentSays("VEX_BENCH_DISK")) disk.emplace(game);
    const LONGLONG start = Now();
    StartUpdateGame(window, game, temp, argv[5], argv[3], 0, argv[4], "", "", Transfers());
    if (!WaitForFinal()) {
        std::fprintf(stderr, "update_bench: no final post\n");
        return 1;
    }
    IoCounters after;
    const bool countedAfter = counted && ReadIoCounters(procFolder, after);
    uint64_t freeBefore = 0;
    uint64_t peakUse = 0;
    const bool sampled = disk && disk->PeakUse(freeBefore, peakUse);
    CloseLauncherLog();
    const Arrival& last = gArrivals.back();
    std::printf("final %u %u\n", last.code, last.value);
    std::printf("total %.6f\n", static_cast<double>(last.at - start) / ticks);
    PrintPhases(start, ticks);
    PrintArchives();
    if (countedAfter)
        std::printf("written %llu\nwrite_calls %llu\n",
                    static_cast<unsigned long long>(after.written - before.written),
                    static_cast<unsigned long long>(after.writeCalls - before.writeCalls));
    if (sampled)
        std::printf("free_before %llu\npeak_extra %llu\n",
                    static_cast<unsigned long long>(freeBefore),
                    static_cast<unsigned long long>(peakUse));
    if (std::getenv("VEX_LIST_POSTS") != nullptr) ListPosts(start, ticks);
    return last.code == kNotifyGameUpdated ? 0 : 1;
}
