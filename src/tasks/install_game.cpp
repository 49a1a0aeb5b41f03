#include "src/tasks/install_game.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/game_file_names.h"
#include "src/core/release/shared_version_info.h"
#include "src/core/release/version_info_document.h"
#include "src/helpers/cabinet/cabinet_extractor.h"
#include "src/helpers/download/http_downloader.h"
#include "src/helpers/download/partial_download.h"
#include "src/helpers/system/disk_space.h"
#include "src/helpers/system/held_file.h"
#include "src/helpers/system/listed_file_clearing.h"
#include "src/helpers/system/path_folders.h"
#include "src/helpers/system/replace_file.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/release_check.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/message_catalog.h"
#include "src/messages/player_question.h"
#include "src/messages/wide_text.h"
#include "src/tasks/task_connection.h"
#include "src/tasks/written_files_check.h"

namespace {

constexpr size_t kRemotePathSize = 512;
constexpr char kTask[] = "InstallGame";
// The short-disk question keeps at most 259 characters, however long the catalogue's texts.
constexpr size_t kQuestionLength = 259;
// The launcher's files in the game folder, which the clearing never deletes: the launcher and
// its files (the package brings its own copies, which replace them the safe way when extracted)
// and the package being installed, which is received in the game folder itself, where a cut run
// leaves it for the next one to continue (partial_download.h), and removed once the game is
// installed. Without them a cut installation would leave a launcher that cannot start again.
constexpr const char* kLauncherFiles[] = {names::kLauncherProgram,  names::kLauncherSettings,
                                          names::kCatalogue,        names::kLauncherLog,
                                          names::kUpdater,          names::kGamePackagePart,
                                          names::kGamePackageRecord};
constexpr size_t kLauncherFileCount = sizeof kLauncherFiles / sizeof kLauncherFiles[0];

// A launcher started from somewhere else (a folder of the player's own documents) would delete
// what is not the game's, so a folder without the launcher's configuration is installed over
// instead of cleared.
bool IsLauncherFolder(const WorkerParams& record) {
    char mark[MAX_PATH];
    const bool joined =
        JoinPath(mark, sizeof mark, "%s\\%s", record.gameFolder, names::kLauncherSettings);
    const DWORD attributes = joined ? GetFileAttributesA(mark) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Where the clearing learns which files are the game's.
enum class GameFileSource { Document, Manifest, Package };

// The files of the game that is there now: what its gvi.dat lists or, when that does not load,
// what its signed game.manifest lists (a keyed launcher's record). Failing both, the names of
// the package being installed, added once it is here (AddPackageNames). Always the settings
// files the launcher resets and its own work files. Read before anything changes the folder.
GameFileSource ListInstalledGame(const WorkerParams& record, GameFileNames* names) {
    char path[MAX_PATH];
    GameFileSource source = GameFileSource::Package;
    VersionInfoDocument document;
    ReleaseManifest manifest;
    if (JoinPath(path, sizeof path, "%s\\%s", record.gameFolder, names::kVersionDocument) &&
        document.LoadFile(path) == VersionInfoDocument::LoadResult::Loaded) {
        names->AddDocument(document);
        source = GameFileSource::Document;
    } else if (LauncherIsKeyed() &&
               JoinPath(path, sizeof path, "%s\\%s", record.gameFolder, names::kGameManifest) &&
               AcceptManifestFile(path, ManifestKind::Game, false, &manifest) ==
                   ManifestCheck::Accepted) {
        names->AddManifest(manifest);
        source = GameFileSource::Manifest;
    }
    for (const char* name : {names::kVersionDocument, names::kGameManifest,
                             names::kPlayerProfile, names::kDisplaySettings})
        names->Add(name);
    for (const char* name : kLauncherFiles) names->AddSideFileOf(name);
    static const char* const kSourceNames[] = {"gvi.dat", "game.manifest", "package"};
    WriteLog("InstallGame >> Game Files From %s", kSourceNames[static_cast<int>(source)]);
    return source;
}

// The package is extracted into a folder without the remains of an earlier installation; the
// clearing removes only the game's files, and logs what stays. Only done once the package is
// here and whole.
void ClearGameFolder(const WorkerParams& record, const GameFileNames& names) {
    if (!IsLauncherFolder(record)) {
        WriteLog("\t[ERROR] InstallGame >> Not A Launcher Folder, Not Cleared");
        WriteLog("\t>> %s", record.gameFolder);
        return;
    }
    ListedFileClearing clearing(record.window, record.gameFolder, names, kLauncherFiles,
                                kLauncherFileCount);
    ClearingReport report;
    clearing.Clear(&report);
    for (const std::string& failed : report.failed)
        WriteLog("\t[ERROR] InstallGame >> Delete %s", failed.c_str());
    for (const std::string& kept : report.kept)
        WriteLog("InstallGame >> Kept %s", kept.c_str());
    WriteLog("InstallGame >> Cleared %u Files", report.deleted);
}

// Cuts a long question, never between the two halves of a surrogate pair.
void KeepQuestionLength(std::wstring& question) {
    if (question.size() <= kQuestionLength) return;
    size_t length = kQuestionLength;
    if (IS_HIGH_SURROGATE(question[length - 1])) --length;
    question.resize(length);
}

// Whether the installation goes on: the player is asked when the package's drive looks short.
// The old game is still on the drive when this is decided; what the clearing will delete of it
// counts as free (nothing, while the game's files are known only from the package to come).
bool EnoughSpaceOrPlayerAgrees(const WorkerParams& record, const GameFileNames& names,
                               uint32_t packageLength) {
    const uint32_t required = RequiredMegabytes(packageLength);
    char root[] = "?:\\";
    root[0] = record.gameFolder[0];
    uint64_t bytesFree = 0;
    if (!MeasureFreeSpace(root, &bytesFree)) {
        // Not knowing is no reason to stop: a full disk shows as an extraction failure.
        WriteLog("\t[ERROR] InstallGame >> Free Space Unknown");
        WriteLog("\t>> %s", root);
        return true;
    }
    const uint64_t freed =
        IsLauncherFolder(record)
            ? ListedFileClearing(nullptr, record.gameFolder, names, kLauncherFiles,
                                 kLauncherFileCount)
                  .CountBytes()
            : 0;
    if ((bytesFree + freed) / kMegabyte >= required) return true;

    const MessageCatalog& catalog = MessageCatalog::Instance();
    std::wstring question = std::wstring(catalog.WideText(catalogue::kNoSpace)) + L"\r\n\r\n" +
                            catalog.WideText(catalogue::kNeedsBefore) + L" " +
                            std::to_wstring(static_cast<int>(required)) + L"MB " +
                            catalog.WideText(catalogue::kNeedsAfter) + L"\r\n\r\n" +
                            catalog.WideText(catalogue::kContinueAnyway);
    KeepQuestionLength(question);
    return AskPlayer(record.window, question.c_str(), WideFromAnsi(record.gameName).c_str(),
                     MB_YESNO | MB_ICONERROR) == IDYES;
}

uint64_t FileSize(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// A keyed launcher installs only the release its publisher signed. The installation may run
// on a folder where no check has fetched anything yet, so it fetches the release's manifest
// itself, into the temporary folder; the package and every file it writes are checked against
// it. Returns true when accepted (or unkeyed); otherwise the final post has gone out.
// An older release than the one this player accepted is not installed: the installation replaces
// the whole game, and the one it would replace is newer, or gone.
bool FetchManifest(const WorkerParams& record, HttpDownloader& downloader, const char* manifest) {
    if (!LauncherIsKeyed()) return true;
    char remote[kRemotePathSize];
    if (!JoinStepPath(kTask, remote, sizeof remote, "%s/%s_patch/%s", record.path, record.gameName,
                      names::kGameManifest)) {
        PostDownloadFailure(record, kDownloadNoRemotePath);
        return false;
    }
    CreatePathFolders(manifest);
    downloader.AllowCaches(false);
    switch (FetchReleaseManifest(record, downloader, remote, manifest, ManifestKind::Game,
                                 &LatestGameManifest())) {
        case ManifestFetch::Accepted:
            return true;
        case ManifestFetch::Older:
            LogReleaseRefusal(names::kGameManifest, "older release, not installed", remote);
            PostReleaseRefused(record);
            return false;
        case ManifestFetch::Ended:
            break;
    }
    return false;
}

// Where the package is fetched: keyed, its object by the manifest's hash, which caches may
// answer; else the layout's full.cab, always from the host. False after the final post.
bool PackageRemote(const WorkerParams& record, HttpDownloader& downloader,
                   char (&remote)[kRemotePathSize]) {
    const bool keyed = LauncherIsKeyed();
    downloader.AllowCaches(keyed);
    if (keyed)
        return SignedObjectRemote(record, LatestGameManifest(), names::kGamePackage, remote,
                                  sizeof remote);
    if (JoinStepPath(kTask, remote, sizeof remote, "%s/%s_full/%s", record.path, record.gameName,
                     names::kGamePackage))
        return true;
    PostDownloadFailure(record, kDownloadNoRemotePath);
    return false;
}

// The package's length for the disk question: keyed, the signed size (a package the manifest
// does not list is refused); else what the host announces for it. Returns false when there is
// none; the final post has gone out then.
bool PackageLength(const WorkerParams& record, HttpDownloader& downloader, const char* remote,
                   uint32_t* length) {
    if (LauncherIsKeyed()) {
        const ManifestFile* listed = LatestGameManifest().FindDownload(names::kGamePackage);
        if (listed == nullptr) {
            LogReleaseRefusal(names::kGamePackage, "not listed", remote);
            PostReleaseRefused(record);
            return false;
        }
        // Past what one answer can announce: the download refuses it.
        *length = static_cast<uint32_t>(std::min<uint64_t>(listed->size, UINT32_MAX));
        return true;
    }
    uint16_t status = kRequestSent;
    *length = downloader.OpenLengthRequest(remote, &status);
    if (*length != 0) return true;
    PostLauncherNotify(record.window, kNotifyNetworkFailure,
                       NetworkFailureValue(status, kStageRequest));
    return false;
}

// A downloaded package held for its check: Accepted (and held until it is extracted: what is
// extracted is what was checked), Refused (not held: the release's fault), or NotTheFile (not
// the signed bytes: dropped, so that nothing reads it and the next fetch starts anew).
FileCheck CheckPackage(const char* local, HeldFile* package) {
    if (!package->Hold(local)) {
        LogReleaseRefusal(names::kGamePackage, "not held", local);
        return FileCheck::Refused;
    }
    if (!LauncherIsKeyed() || DownloadMatches(LatestGameManifest(), names::kGamePackage, local))
        return FileCheck::Accepted;
    package->Release();
    RemovePartialDownload(local);
    return FileCheck::NotTheFile;
}

// Downloads the package of `length` bytes from `remote` to `local`, continuing what an earlier
// run left there, and holds it once checked. A package that is not the signed one counts
// against the host that served it and is fetched once more from the other host, when there is
// one. Returns true with the package held; otherwise the final post has gone out.
bool FetchSignedPackage(const WorkerParams& record, HttpDownloader& downloader,
                        const char* remote, const char* local, uint32_t length,
                        HeldFile* package) {
    const ExpectedSize expected = LauncherIsKeyed()
                                      ? SignedSize(LatestGameManifest(), names::kGamePackage)
                                      : ExpectedSize{};
    for (int tried = 0;; ++tried) {
        DownloadResult result = downloader.DownloadResumableWithRetry(remote, local, expected);
        // Each answer was as long as it said; the package must also be the one whose length
        // decided the disk question (not one published in between).
        if (result == kDownloadOk && FileSize(local) != length) result = kDownloadReadFailed;
        if (result != kDownloadOk) {
            PostSignedTransferFailure(record, result, names::kGamePackage, remote);
            return false;
        }
        WriteLog("InstallGame >> Download Complete");
        const FileCheck check = CheckPackage(local, package);
        if (check == FileCheck::Accepted) return true;
        if (check == FileCheck::Refused || tried == 1 || !downloader.RefuseLastHost()) {
            PostReleaseRefused(record);
            return false;
        }
        // The bar starts again for the package from the other host.
        PostByteTotal(record.window, length);
    }
}

// Connects, fetches the manifest, settles the disk question, downloads the package to `local`
// and holds it once checked (FetchSignedPackage). Returns true when the whole, checked package
// is held; otherwise the final post has gone out. Nothing of the game folder is touched here.
bool DownloadPackage(const WorkerParams& record, HttpDownloader& downloader,
                     const GameFileNames& names, const char* local, const char* manifest,
                     HeldFile* package) {
    if (const uint32_t failure = ConnectTaskDownloader(record, downloader, kTask, 1)) {
        PostLauncherNotify(record.window, kNotifyNetworkFailure, failure);
        return false;
    }
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kReadingList));
    if (!FetchManifest(record, downloader, manifest)) return false;
    char remote[kRemotePathSize];
    if (!PackageRemote(record, downloader, remote)) return false;

    uint32_t length = 0;
    if (!PackageLength(record, downloader, remote, &length)) return false;
    PostByteTotal(record.window, length);
    if (!EnoughSpaceOrPlayerAgrees(record, names, length)) {
        PostLauncherNotify(record.window, kNotifyStopped, kStoppedState);
        return false;
    }

    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kDownloading));
    return FetchSignedPackage(record, downloader, remote, local, length, package);
}

// Whether every name in the package is one the release accounts for; the first that is not is
// logged as a refusal.
bool PackageHoldsOnly(const std::vector<std::string>& held, const GameFileNames& release,
                      const char* local) {
    for (const std::string& name : held) {
        if (release.Contains(name.c_str())) continue;
        LogReleaseRefusal(name.c_str(), "not in the release", local);
        return false;
    }
    return true;
}

// The names the package may hold, all that the release accounts for: keyed, every installed
// file of the signed manifest with the archives that pack them; unkeyed, what the published
// gvi.dat lists with its archives. Both add gvi.dat and the launcher's two text files. False
// when there is nothing to go by (an unkeyed launcher that fetched no document): any name goes.
bool PackageNames(GameFileNames* names) {
    if (LauncherIsKeyed()) names->AddManifest(LatestGameManifest());
    else if (LatestVersionInfo().IsLoaded()) names->AddDocument(LatestVersionInfo());
    else return false;
    for (const char* name : {names::kVersionDocument, names::kLauncherSettings, names::kCatalogue})
        names->Add(name);
    return true;
}

// The last step before gvi.dat is moved into place: what the package wrote is the release
// (gvi.dat and every file it lists, by hash), and the release's manifest is put beside the game
// the safe way, so that a recorded installation always has its manifest.
class InstalledCheck {
public:
    InstalledCheck(const WorkerParams& record, const char* manifest)
        : record_(record), manifest_(manifest) {}

    bool operator()(const char* documentSide) {
        const ReleaseManifest& release = LatestGameManifest();
        if (documentSide == nullptr) {
            LogReleaseRefusal(names::kVersionDocument, "missing", record_.gameFolder);
            refused_ = true;
            return false;
        }
        if (!DownloadMatches(release, names::kVersionDocument, documentSide) ||
            !InstalledGameMatches(release, documentSide, record_.gameFolder)) {
            refused_ = true;
            return false;
        }
        char installed[MAX_PATH];
        if (!JoinPath(installed, sizeof installed, "%s\\%s", record_.gameFolder,
                      names::kGameManifest) ||
            !WriteBytesOver(release.Bytes().data(), release.Bytes().size(), installed)) {
            WriteLog("\t[ERROR] InstallGame >> Record %s", names::kGameManifest);
            return false;
        }
        return true;
    }
    bool Refused() const { return refused_; }

private:
    const WorkerParams& record_;
    const char* manifest_;
    bool refused_ = false;
};

}  // namespace

int StartInstallGame(HWND window, const char* gameFolder, const char* tempFolder,
                     const char* gameName, const char* host, uint16_t port, const char* path,
                     const char* user, const char* password) {
    return StartWorkerTask(gInstallRecord, InstallCancelRequested, &InstallGame, window,
                           gameFolder, tempFolder, gameName, host, port, path, user, password, 0);
}

DWORD WINAPI InstallGame(LPVOID parameter) {
    const WorkerParams& record = *static_cast<const WorkerParams*>(parameter);
    const std::unique_ptr<HostFailover> hosts = TaskHosts(record);
    HttpDownloader downloader;
    downloader.SetHosts(hosts.get());
    CabinetExtractor extractor;
    WriteLog("InstallGame >> Begin Thread");

    char local[MAX_PATH];
    char localRecord[MAX_PATH];
    char manifest[MAX_PATH];
    // Checked before anything is fetched: a step that cannot name its package changes nothing.
    if (!JoinStepPath(kTask, local, sizeof local, "%s\\%s", record.gameFolder,
                      names::kGamePackagePart) ||
        !PartialRecordName(local, localRecord, sizeof localRecord) ||
        !JoinStepPath(kTask, manifest, sizeof manifest, "%s\\%s", record.tempFolder,
                      names::kGameManifest)) {
        PostDownloadFailure(record, kDownloadNoLocalFile);
        return 0;
    }
    GameFileNames gameFiles;
    const GameFileSource source = ListInstalledGame(record, &gameFiles);
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kConnecting));
    HeldFile package;
    if (!DownloadPackage(record, downloader, gameFiles, local, manifest, &package)) return 0;

    // A package that arrived whole but is no cabinet would leave a cleared folder that nothing
    // can fill; it is dropped, so the next run fetches it anew.
    if (!extractor.CountFiles(local)) {
        WriteLog("\t[ERROR] InstallGame >> Package Unreadable");
        package.Release();
        RemovePartialDownload(local);
        PostLauncherNotify(record.window, kNotifyExtractFailed, 0);
        return 0;
    }
    // A name the release does not account for refuses the package before the folder is cleared.
    GameFileNames release;
    const bool checksNames = PackageNames(&release);
    if (checksNames && !PackageHoldsOnly(extractor.Names(), release, local)) {
        package.Release();
        RemovePartialDownload(local);
        if (LauncherIsKeyed()) PostReleaseRefused(record);
        else PostLauncherNotify(record.window, kNotifyExtractFailed, 0);
        return 0;
    }
    if (source == GameFileSource::Package)
        for (const std::string& name : extractor.Names()) gameFiles.Add(name.c_str());
    ClearGameFolder(record, gameFiles);
    PostLauncherNotify(record.window, kNotifyStage, StageTextValue(catalogue::kDecompressing));
    extractor.SetNotifyWindow(record.window, 1);
    extractor.SetCancelFlag(record.cancelFlag);
    PostLauncherNotify(record.window, kNotifyProgressTotal, extractor.FileCount());
    InstalledCheck check(record, manifest);
    if (LauncherIsKeyed()) extractor.SetBeforeDocument([&check](const char* side) {
        return check(side);
    });
    if (checksNames)
        extractor.SetEntryCheck([&release](const char* name) { return release.Contains(name); });

    const bool extracted = extractor.ExtractAll(local, record.gameFolder) != 0;
    package.Release();
    if (extracted) {
        RemovePartialDownload(local);
        WriteLog("InstallGame >> End Thread");
        PostLauncherNotify(record.window, kNotifyGameInstalled, 0);
    } else if (StopRequested(record.cancelFlag)) {
        PostLauncherNotify(record.window, kNotifyStopped, kStoppedState);
    } else if (check.Refused() || (extractor.EntryRefused() && LauncherIsKeyed())) {
        // The files stay as written, unrecorded: the next start installs again.
        RemovePartialDownload(local);
        PostReleaseRefused(record);
    } else {
        // A package that downloads whole but cannot be extracted would fail the same way at
        // every later start; the next run fetches it anew instead. A stopped run keeps it.
        RemovePartialDownload(local);
        PostLauncherNotify(record.window, kNotifyExtractFailed, 0);
    }
    return 0;
}
