#include "src/tasks/version_check.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "src/core/base/lenient_decimal.h"
#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/file_name_rule.h"
#include "src/core/release/shared_version_info.h"
#include "src/core/rez/rez_members.h"
#include "src/core/rez/rez_resource.h"
#include "src/helpers/download/http_downloader.h"
#include "src/helpers/system/path_folders.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/release_check.h"
#include "src/helpers/trust/sha256_file.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/player_question.h"
#include "src/tasks/task_connection.h"
#include "src/tasks/written_files_check.h"

namespace {

// The game program when GAME_INFO names none (as the game start has it).
constexpr char kDefaultProgram[] = "Vantorel.exe";
constexpr size_t kRemotePathSize = 512;
constexpr char kTask[] = "CheckVersion";

int64_t ReadNumber(const VersionInfoDocument& document, const char* section, const char* key) {
    const VersionInfoSection* found = document.FindSection(section);
    return found != nullptr ? ReadDecimal64(found->GetValue(key)) : 0;
}

// A keyed launcher first takes the release's game.manifest from the host into the temporary
// folder (LatestGameManifest): nothing else of the release is used unless it vouches for it.
// It is a root, which no cache may answer.
ManifestFetch FetchLatestManifest(const WorkerParams& record, HttpDownloader& downloader) {
    char remote[kRemotePathSize];
    char local[MAX_PATH];
    if (!JoinStepPath(kTask, remote, sizeof remote, "%s/%s_patch/%s", record.path, record.gameName,
                      names::kGameManifest)) {
        PostDownloadFailure(record, kDownloadNoRemotePath);
        return ManifestFetch::Ended;
    }
    if (!JoinStepPath(kTask, local, sizeof local, "%s\\%s", record.tempFolder,
                      names::kGameManifest)) {
        PostDownloadFailure(record, kDownloadNoLocalFile);
        return ManifestFetch::Ended;
    }
    downloader.AllowCaches(false);
    return FetchReleaseManifest(record, downloader, remote, local, ManifestKind::Game,
                                &LatestGameManifest());
}

// Where the published gvi.dat is fetched: keyed, its object by the manifest's hash, which
// caches may answer; else the layout's, always from the host. False after the final post.
bool DocumentRemote(const WorkerParams& record, HttpDownloader& downloader, bool keyed,
                    char (&remote)[kRemotePathSize]) {
    downloader.AllowCaches(keyed);
    if (keyed)
        return SignedObjectRemote(record, LatestGameManifest(), names::kVersionDocument, remote,
                                  sizeof remote);
    if (JoinStepPath(kTask, remote, sizeof remote, "%s/%s_patch/%s", record.path, record.gameName,
                     names::kVersionDocument))
        return true;
    PostDownloadFailure(record, kDownloadNoRemotePath);
    return false;
}

// Fetches the published gvi.dat into `local` (and, keyed, the manifest before it). Ended: the
// final post has gone out; Older: keyed, the host's manifest is of an older release and
// nothing else was fetched.
ManifestFetch FetchLatestDocument(const WorkerParams& record, HttpDownloader& downloader,
                                  const char* local, bool keyed) {
    if (const uint32_t failure = ConnectTaskDownloader(record, downloader, kTask, 1)) {
        PostLauncherNotify(record.window, kNotifyNetworkFailure, failure);
        return ManifestFetch::Ended;
    }
    if (keyed) {
        const ManifestFetch fetched = FetchLatestManifest(record, downloader);
        if (fetched != ManifestFetch::Accepted) return fetched;
    }
    char remote[kRemotePathSize];
    if (!DocumentRemote(record, downloader, keyed, remote)) return ManifestFetch::Ended;
    // Keyed, the size is the signed one: no request for it, and no answer longer than it.
    const ExpectedSize expected =
        keyed ? SignedSize(LatestGameManifest(), names::kVersionDocument) : ExpectedSize{};
    PostLauncherNotify(record.window, kNotifyProgressTotal,
                       ProgressTotalOf(downloader, remote, expected));
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kDownloading));
    const DownloadResult result = downloader.DownloadFileWithRetry(remote, local, expected);
    if (result == kDownloadOk) return ManifestFetch::Accepted;
    PostSignedTransferFailure(record, result, names::kVersionDocument, remote);
    return ManifestFetch::Ended;
}

// The decision once both documents are loaded: the final code and its value.
struct Decision {
    uint32_t code;
    uint32_t value;
};

// Whether the game folder holds a game.manifest that a built-in key signed: the record a keyed
// launcher leaves of a whole installation (InstalledGameManifest).
bool HasInstalledManifest(const WorkerParams& record) {
    char path[MAX_PATH];
    return JoinStepPath(kTask, path, sizeof path, "%s\\%s", record.gameFolder,
                        names::kGameManifest) &&
           AcceptManifestFile(path, ManifestKind::Game, false, &InstalledGameManifest()) ==
               ManifestCheck::Accepted;
}

// What a scan of contents comes to: an update of what differs, or the player's stop.
Decision AfterContentScan(const WorkerParams& record, DamageScan scan) {
    if (FindDamagedInstalledFiles(record.gameFolder, LatestGameManifest(), scan, &record) ==
        DamageScanEnd::Stopped)
        return {kNotifyStopped, kStoppedState};
    return {kNotifyUpdateNeeded, 0};
}

// Keyed: the game folder against the installed release's manifest, by the cheap start-up check
// when the versions are equal. A folder without one (installed by an unkeyed launcher, or its
// manifest damaged) vouches for nothing: a file planted while it was unkeyed would be recorded
// under the new manifest and vouched for from then on. So every file the update keeps is checked
// by hash against the published release this once, and the update goes on even when nothing
// differs, so that it puts the manifest in place.
Decision KeyedDecision(const WorkerParams& record, bool versionsEqual) {
    if (HasInstalledManifest(record)) {
        if (!versionsEqual) return {kNotifyUpdateNeeded, 0};
        FindDamagedInstalledFiles(record.gameFolder, InstalledGameManifest(), DamageScan::Sizes);
        return DamagedInstalledFiles().empty() ? Decision{kNotifyGameCurrent, 0}
                                               : Decision{kNotifyUpdateNeeded, 0};
    }
    WriteLog("Release >> No installed manifest, checked against the published one");
    return AfterContentScan(record, DamageScan::ContentsOfEqualStamps);
}

// The installed gvi.dat did not load, but the folder was a keyed installation: it is taken to be
// the published release, and every file that is not, by hash, is fetched. The update then
// records the published gvi.dat and manifest.
Decision RepairUnreadableRecord(const char* latestPath, const WorkerParams& record) {
    if (!InstalledVersionInfo().Load(latestPath))
        return {kNotifyVersionInfoFaulty, kLatestUnreadable};
    return AfterContentScan(record, DamageScan::Contents);
}

// The host's manifest is of a release before the one this player accepted: a cache's older
// root, not a reason to stop the player. The installed release is checked as at any start,
// against its own signed manifest, and played; a damaged file is fetched again from that
// release (its objects stay on the host while it is kept). With no signed installation to go
// by there is nothing to play, and the older release is not installed: refused. So is a repair
// of an unreadable gvi.dat, which needs the published release's.
Decision OlderRootDecision(const WorkerParams& record, const char* installedDocument,
                           bool repair) {
    if (repair || !HasInstalledManifest(record) || !LatestVersionInfo().Load(installedDocument)) {
        LogReleaseRefusal(names::kGameManifest, "older release, nothing installed to play",
                          record.gameFolder);
        return {kNotifyVersionInfoFaulty, kReleaseRefused};
    }
    FindDamagedInstalledFiles(record.gameFolder, InstalledGameManifest(), DamageScan::Sizes);
    if (DamagedInstalledFiles().empty()) return {kNotifyGameCurrent, 0};
    LatestGameManifest() = InstalledGameManifest();
    return {kNotifyUpdateNeeded, 0};
}

Decision Decide(const WorkerParams& record, bool keyed) {
    const VersionInfoDocument& installed = InstalledVersionInfo();
    const VersionInfoDocument& latest = LatestVersionInfo();
    // A newer full package on the server outranks any update; a game folder that never had a
    // generation (0) is updated file by file instead.
    const int64_t installedFull = ReadNumber(installed, "GAME_INFO", "FULLUPDATE");
    const int64_t latestFull = ReadNumber(latest, "GAME_INFO", "FULLUPDATE");
    if (latestFull > 0 && installedFull > 0 && latestFull > installedFull)
        return {kNotifyInstallNeeded, 0};

    const VersionInfoSection* installedVersion = installed.FindSection("GAME_VERSION");
    if (installedVersion == nullptr) return {kNotifyVersionInfoFaulty, kInstalledNoVersion};
    const int64_t installedCurrent = ReadDecimal64(installedVersion->GetValue("CURR"));
    if (installedCurrent <= 0) return {kNotifyVersionInfoFaulty, kInstalledBadCurrent};
    const VersionInfoSection* latestVersion = latest.FindSection("GAME_VERSION");
    if (latestVersion == nullptr) return {kNotifyVersionInfoFaulty, kLatestNoVersion};
    const int64_t latestCurrent = ReadDecimal64(latestVersion->GetValue("CURR"));
    if (latestCurrent <= 0) return {kNotifyVersionInfoFaulty, kLatestBadCurrent};

    // Any difference updates: an older version on the server is installed as well.
    const bool versionsEqual = installedCurrent == latestCurrent;
    if (keyed) return KeyedDecision(record, versionsEqual);
    if (!versionsEqual) return {kNotifyUpdateNeeded, 0};
    if (!CheckInstalledFiles(record)) return {kNotifyUpdateNeeded, 0};
    return {kNotifyGameCurrent, 0};
}

void PostDecision(const WorkerParams& record, const Decision& decision) {
    if (decision.code == kNotifyGameCurrent) {
        PostLauncherNotify(record.window, kNotifyWriteSettings, 0);
        WriteLog("CheckVersion >> End Thread");
    }
    PostLauncherNotify(record.window, decision.code, decision.value);
}

}  // namespace

int StartCheckVersion(HWND window, const char* gameFolder, const char* tempFolder,
                      const char* gameName, const char* host, uint16_t port, const char* path,
                      const char* user, const char* password) {
    return StartWorkerTask(gCheckRecord, CheckCancelRequested, &CheckVersion, window, gameFolder,
                           tempFolder, gameName, host, port, path, user, password, 0);
}

DWORD WINAPI CheckVersion(LPVOID parameter) {
    const WorkerParams& record = *static_cast<const WorkerParams*>(parameter);
    const std::unique_ptr<HostFailover> hosts = TaskHosts(record);
    HttpDownloader downloader;
    downloader.SetHosts(hosts.get());
    WriteLog("CheckVersion >> Begin Thread");
    const bool keyed = LauncherIsKeyed();

    char installed[MAX_PATH];
    char latest[MAX_PATH];
    if (!JoinStepPath(kTask, installed, sizeof installed, "%s\\%s", record.gameFolder,
                      names::kVersionDocument) ||
        !JoinStepPath(kTask, latest, sizeof latest, "%s\\%s", record.tempFolder,
                      names::kVersionDocument)) {
        PostDownloadFailure(record, kDownloadNoLocalFile);
        return 0;
    }
    // A game folder without version information is installed in full; no connection is made.
    // One whose document is there but cannot be read (held by another program beyond a short
    // wait, access denied) is not taken for empty: installing would clear the whole game folder
    // for a file that may be readable at the next start.
    // One that does not parse, in a folder a keyed launcher installed, is repaired instead.
    bool repair = false;
    switch (InstalledVersionInfo().LoadFile(installed)) {
        case VersionInfoDocument::LoadResult::Loaded:
            break;
        case VersionInfoDocument::LoadResult::Unreadable:
            WriteLog("\t[ERROR] CheckVersion >> Read gvi.dat");
            PostLauncherNotify(record.window, kNotifyVersionInfoFaulty, kInstalledBadCurrent);
            return 0;
        case VersionInfoDocument::LoadResult::Invalid:
            repair = keyed && HasInstalledManifest(record);
            if (repair) {
                WriteLog("CheckVersion >> gvi.dat Unreadable, Repair From The Manifest");
                break;
            }
            [[fallthrough]];
        case VersionInfoDocument::LoadResult::Missing:
            PostLauncherNotify(record.window, kNotifyInstallNeeded, 0);
            return 0;
    }

    switch (FetchLatestDocument(record, downloader, latest, keyed)) {
        case ManifestFetch::Accepted:
            break;
        case ManifestFetch::Older:
            PostDecision(record, OlderRootDecision(record, installed, repair));
            return 0;
        case ManifestFetch::Ended:
            return 0;
    }
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kCheckingVersion));
    if (keyed && !DownloadMatches(LatestGameManifest(), names::kVersionDocument, latest)) {
        PostReleaseRefused(record);
        return 0;
    }
    if (!LatestVersionInfo().Load(latest)) {
        PostLauncherNotify(record.window, kNotifyVersionInfoFaulty, kLatestUnreadable);
        return 0;
    }
    // The file was read twice: what was loaded, and is recorded after the update, is checked.
    const std::string& loaded = LatestVersionInfo().Text();
    if (keyed && !DownloadBytesMatch(LatestGameManifest(), names::kVersionDocument, loaded.data(),
                                     loaded.size(), latest)) {
        LatestVersionInfo().Clear();
        PostReleaseRefused(record);
        return 0;
    }

    PostDecision(record, repair ? RepairUnreadableRecord(latest, record) : Decide(record, keyed));
    return 0;
}

int CheckInstalledFiles(const WorkerParams& record) {
    const VersionInfoDocument& latest = LatestVersionInfo();
    char path[MAX_PATH];
    for (int index = 0; index < latest.SectionCount(); ++index) {
        const VersionInfoSection& section = *latest.SectionAt(index);
        // Names from the download host were checked when the document was loaded: none of them
        // leads out of the game folder.
        if ((section.Type() & SectionRez) != 0) {
            if (!JoinStepPath(kTask, path, sizeof path, "%s\\game\\%s.rez", record.gameFolder,
                              section.BaseName()) ||
                !FileExists(path))
                return 0;
        } else if ((section.Type() & SectionFiles) != 0) {
            for (int file = 0; file < section.FileCount(); ++file) {
                const char* name = section.FileAt(file)->name;
                const int length = static_cast<int>(std::strlen(name) - 1 - kCabinetExtensionLength);
                if (!JoinStepPath(kTask, path, sizeof path, "%s%.*s", record.gameFolder, length,
                                  name + 1) ||
                    !FileExists(path))
                    return 0;
            }
        }
    }
    return 1;
}

// The start-up check of a keyed launcher. It must cost next to nothing on a game of tens of
// thousands of files, so it reads no content but the game program's: plain files by their size
// on disk, archives by the member sizes their listings give (an archive's own size says nothing:
// it carries random padding and, after updates, dead space). A repair, and the first meeting
// with a folder that has no signed record, read everything they check.
namespace {

bool ReadsContents(DamageScan scan) { return scan != DamageScan::Sizes; }

// Whether the entry is checked at all: against the published manifest only the files whose
// stamps the installed version document gives alike (the others change with the update).
bool Checked(DamageScan scan, const VersionInfoSection& section, const FileListEntry& entry) {
    if (scan != DamageScan::ContentsOfEqualStamps) return true;
    const VersionInfoSection* installed = InstalledVersionInfo().FindSection(section.Name());
    const FileListEntry* same = installed != nullptr ? installed->FindFile(entry.name) : nullptr;
    return same != nullptr && same->stamp == entry.stamp;
}

bool HasCheckedFiles(const VersionInfoSection& section) {
    return (section.Type() & (SectionRez | SectionFiles)) != 0;
}

class DamageFinder {
public:
    DamageFinder(const char* gameFolder, const ReleaseManifest& reference, DamageScan scan,
                 const WorkerParams* shown)
        : gameFolder_(gameFolder), reference_(reference), scan_(scan), shown_(shown) {}

    // A scan of contents on a window: the bar counts the bytes it is going to read, as the
    // manifest gives them.
    void PostTotal() {
        if (shown_ == nullptr || !ReadsContents(scan_)) return;
        uint64_t total = 0;
        const VersionInfoDocument& latest = LatestVersionInfo();
        for (int index = 0; index < latest.SectionCount(); ++index) {
            const VersionInfoSection& section = *latest.SectionAt(index);
            if (!HasCheckedFiles(section)) continue;
            for (int file = 0; file < section.FileCount(); ++file) {
                const FileListEntry& entry = *section.FileAt(file);
                const ManifestFile* listed =
                    reference_.FindInstalled(InstalledNameOf(entry).c_str());
                if (listed != nullptr && Checked(scan_, section, entry)) total += listed->size;
            }
        }
        PostByteTotal(shown_->window, total);
    }

    void CheckSection(const VersionInfoSection& section) {
        if ((section.Type() & SectionRez) != 0) CheckArchive(section);
        else if ((section.Type() & SectionFiles) != 0)
            for (int file = 0; file < section.FileCount() && !stopped_; ++file)
                CheckPlainFile(section, *section.FileAt(file));
    }

    // The game program is what runs with the player's rights: its content, not just its size.
    void CheckProgram() {
        const VersionInfoSection* gameInfo = LatestVersionInfo().FindSection("GAME_INFO");
        std::string name = gameInfo != nullptr ? gameInfo->GetValue("EXECUTABLE") : "";
        if (name.size() < 2) name = kDefaultProgram;
        for (char& c : name)
            if (c == '/') c = '\\';
        const ManifestFile* entry = reference_.FindInstalled(name.c_str());
        // Not listed: nothing to heal it from; the game start refuses to run it.
        if (entry == nullptr || IsDamaged(name)) return;
        char path[MAX_PATH];
        if (!JoinStepPath(kTask, path, sizeof path, "%s\\%s", gameFolder_, name.c_str())) return;
        if (!ContentMatches(path, *entry)) MarkDamaged(name);
    }

    DamageScanEnd End() const { return stopped_ ? DamageScanEnd::Stopped : DamageScanEnd::Finished; }

private:
    static bool ContentMatches(const char* path, const ManifestFile& listed) {
        Sha256Digest digest;
        uint64_t size = 0;
        return HashFile(path, &digest, &size) && size == listed.size &&
               std::memcmp(digest.bytes, listed.sha256, sizeof digest.bytes) == 0;
    }

    static bool MemberMatches(RezResource& resource, uint32_t size, const ManifestFile& listed) {
        const uint8_t* bytes = size == 0 ? nullptr : resource.LoadData();
        if (size != 0 && bytes == nullptr) return false;
        Sha256Stream stream;
        Sha256Digest digest{};
        const bool hashed = stream.Add(bytes, size) && stream.Finish(&digest);
        if (size != 0) resource.UnloadData();
        return hashed && std::memcmp(digest.bytes, listed.sha256, sizeof digest.bytes) == 0;
    }

    // Before each read of contents: the player's stop question. False once the player stopped.
    bool GoesOn() {
        if (!stopped_ && shown_ != nullptr &&
            PlayerConfirmsStop(shown_->cancelFlag, shown_->window, names::kGameTitleWide))
            stopped_ = true;
        return !stopped_;
    }

    // The bar's advance by the bytes just read (as the total counted them).
    void Advance(uint64_t bytes) {
        if (shown_ == nullptr) return;
        while (bytes > 0) {
            const uint32_t piece = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
            PostLauncherNotify(shown_->window, kNotifyProgressAdvance, piece);
            bytes -= piece;
        }
    }

    void CheckPlainFile(const VersionInfoSection& section, const FileListEntry& entry) {
        if (!Checked(scan_, section, entry)) return;
        const std::string name = InstalledNameOf(entry);
        const ManifestFile* listed = reference_.FindInstalled(name.c_str());
        char path[MAX_PATH];
        if (listed == nullptr ||
            !JoinStepPath(kTask, path, sizeof path, "%s\\%s", gameFolder_, name.c_str())) {
            MarkDamaged(name);
            return;
        }
        if (ReadsContents(scan_)) {
            if (!GoesOn()) return;
            if (!ContentMatches(path, *listed)) MarkDamaged(name);
            Advance(listed->size);
            return;
        }
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) !=
                listed->size)
            MarkDamaged(name);
    }

    // One member of an archive's listing against the manifest; false ends the walk (a stop).
    bool CheckMember(const FileListEntry& entry, uint32_t size, RezResource& resource) {
        const std::string name = InstalledNameOf(entry);
        const ManifestFile* listed = reference_.FindInstalled(name.c_str());
        if (listed == nullptr || listed->size != size) {
            MarkDamaged(name);
            return true;
        }
        if (!ReadsContents(scan_)) return true;
        if (!GoesOn()) return false;
        if (!MemberMatches(resource, size, *listed)) MarkDamaged(name);
        Advance(listed->size);
        return true;
    }

    // Every member the section lists must be in the archive's listing with the size the manifest
    // gives; members the section does not list are left alone.
    void CheckArchive(const VersionInfoSection& section) {
        std::vector<bool> seen(static_cast<size_t>(section.FileCount()), false);
        char archive[MAX_PATH];
        if (section.FileCount() > 0 &&
            JoinStepPath(kTask, archive, sizeof archive, "%s\\game\\%s.rez", gameFolder_,
                         section.BaseName())) {
            std::string listName;
            WalkRezMembers(archive, [&](const std::string& path, uint32_t size,
                                        RezResource& resource) {
                listName.assign(".\\game\\").append(path).append(".cab");
                const FileListEntry* entry = section.FindFile(listName.c_str());
                if (entry == nullptr) return true;
                const size_t index = static_cast<size_t>(entry - section.FileAt(0));
                if (seen[index] || !Checked(scan_, section, *entry)) return true;
                seen[index] = true;
                return CheckMember(*entry, size, resource);
            });
        }
        if (stopped_) return;
        // Missing members, and every member of an archive that is gone or cannot be read.
        for (int file = 0; file < section.FileCount(); ++file) {
            const FileListEntry& entry = *section.FileAt(file);
            if (!seen[static_cast<size_t>(file)] && Checked(scan_, section, entry))
                MarkDamaged(InstalledNameOf(entry));
        }
    }

    bool IsDamaged(const std::string& name) const {
        for (const std::string& damaged : DamagedInstalledFiles())
            if (damaged == name) return true;
        return false;
    }

    void MarkDamaged(const std::string& name) {
        WriteLog("Release >> Damaged %s", name.c_str());
        DamagedInstalledFiles().push_back(name);
    }

    const char* gameFolder_;
    const ReleaseManifest& reference_;
    DamageScan scan_;
    const WorkerParams* shown_;
    bool stopped_ = false;
};

}  // namespace

DamageScanEnd FindDamagedInstalledFiles(const char* gameFolder, const ReleaseManifest& reference,
                                        DamageScan scan, const WorkerParams* shown) {
    DamagedInstalledFiles().clear();
    DamageFinder finder(gameFolder, reference, scan, shown);
    finder.PostTotal();
    const VersionInfoDocument& latest = LatestVersionInfo();
    for (int index = 0; index < latest.SectionCount() && finder.End() == DamageScanEnd::Finished;
         ++index)
        finder.CheckSection(*latest.SectionAt(index));
    // A scan of contents has hashed the program with the other plain files.
    if (!ReadsContents(scan)) finder.CheckProgram();
    return finder.End();
}
