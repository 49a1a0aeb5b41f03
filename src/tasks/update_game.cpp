#include "src/tasks/update_game.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/name_compare.h"
#include "src/core/release/shared_version_info.h"
#include "src/core/rez/rez_names.h"
#include "src/helpers/cabinet/cabinet_extractor.h"
#include "src/helpers/download/http_downloader.h"
#include "src/helpers/system/held_file.h"
#include "src/helpers/system/link_guard.h"
#include "src/helpers/system/path_folders.h"
#include "src/helpers/system/replace_file.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/release_check.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/player_question.h"
#include "src/protocol/posted_text.h"
#include "src/tasks/archive_update.h"
#include "src/tasks/compare_file_lists.h"
#include "src/tasks/parallel_downloads.h"
#include "src/tasks/task_connection.h"
#include "src/tasks/update_failure.h"
#include "src/tasks/update_paths.h"
#include "src/tasks/version_check.h"
#include "src/tasks/written_files_check.h"

namespace {

bool IsRez(const VersionInfoSection& section) { return (section.Type() & SectionRez) != 0; }
bool IsFiles(const VersionInfoSection& section) { return (section.Type() & SectionFiles) != 0; }
bool HasFileList(const VersionInfoSection& section) {
    return (section.Type() & SectionHasFileList) != 0;
}

// One run of the update: the record, the two documents, the transfers that download its files,
// and the thread's extractor.
class UpdateRun {
public:
    explicit UpdateRun(WorkerParams& record)
        : record_(record),
          paths_(record, LauncherIsKeyed() ? &LatestGameManifest() : nullptr),
          installed_(InstalledVersionInfo()),
          latest_(LatestVersionInfo()), archives_(record, ArchiveHooks()) {}

    void Run();

private:
    enum class Step { Go, End };

    void Post(uint32_t code, uint32_t value) { PostLauncherNotify(record_.window, code, value); }
    void Status(uint32_t index) { Post(kNotifyStage, index << 16); }
    template <typename... Args>
    void Say(const char* format, Args... args) {
        char text[MAX_PATH];
        std::snprintf(text, sizeof text, format, args...);
        PostLauncherText(record_.window, text);
    }
    void SayNothing() { Say("%s", ""); }
    bool Stopped() const { return StopRequested(record_.cancelFlag); }

    // Asks whether to stop when the player pressed Cancel; Yes posts (7, 6).
    Step CancelCheck();
    Step Plan();
    Step Connect();
    Step Download();
    enum class Listed { All, NotSigned, TooLong };
    Listed ListDownloads(std::vector<DownloadJob>* jobs, std::vector<const FileListEntry*>* files);
    FileCheck CheckCabinet(const FileListEntry& file, const DownloadJob& job);
    void ReleaseCabinet(const char* cabinet);
    bool HoldsOnly(const char* cabinet, const std::string& name);
    bool DownloadBytes(uint64_t* total) const;
    template <typename Visit>
    bool EachFileToFetch(Visit visit) const;
    uint32_t CountRemainingWork();
    Step Extract();
    Step ExtractFiles(VersionInfoSection& section);
    void TakeNewSpelling(const FileListEntry& file);
    Step ExtractArchive(VersionInfoSection& section);
    bool IsListedOnlyInLatest(const std::string& baseName) const;
    ArchiveUpdate::Hooks ArchiveHooks();
    bool IsFetchedMember(const std::string& installedName) const;
    static bool FetchedIn(const VersionInfoSection& section, const std::string& installedName);
    bool FetchedMembersWritten(const char* archive, const std::string& baseName,
                               const RezPatchChanges& changes);
    void NoteRemovedMember(const VersionInfoSection& section, const FileListEntry& file);
    static bool MemberOf(const FileListEntry& file, std::string* member);
    bool Ended(const ArchiveUpdateResult& result);
    Step ExtractCabinet(const FileListEntry& file, const char* folder);
    Step Delete();
    Step Pack();
    bool WrittenFilesMatch();
    bool ArchiveWrittenMatches(const VersionInfoSection& section);
    bool PatchedInPlace(const VersionInfoSection& section) const;
    bool RecordManifest();
    bool RecordNewVersion();
    void Finish();

    WorkerParams& record_;
    UpdatePaths paths_;
    VersionInfoDocument& installed_;
    VersionInfoDocument& latest_;
    ParallelDownloads transfers_;
    bool countsBytes_ = false;  // the download bar counts bytes (DownloadBytes), not files
    uint64_t downloadBytes_ = 0;
    CabinetExtractor extractor_;
    ArchiveUpdate archives_;
    // Every downloaded cabinet, held from its check until it is extracted (by its local path).
    std::mutex heldLock_;
    std::map<std::string, HeldFile> held_;
};

UpdateRun::Step UpdateRun::CancelCheck() {
    if (!PlayerConfirmsStop(record_.cancelFlag, record_.window, names::kGameTitleWide))
        return Step::Go;
    Post(kNotifyStopped, kStoppedState);
    return Step::End;
}

UpdateRun::Step UpdateRun::Plan() {
    for (int i = 0; i < latest_.SectionCount(); ++i) latest_.SectionAt(i)->SetAllFileStates(kFileFetch);
    for (int i = 0; i < installed_.SectionCount(); ++i)
        installed_.SectionAt(i)->SetAllFileStates(kFileRemove);
    CompareFileLists(installed_, installed_.FindSection("FILES"), latest_.FindSection("FILES"),
                     record_);
    for (int i = 0; i < latest_.SectionCount(); ++i) {
        if (CancelCheck() == Step::End) return Step::End;
        VersionInfoSection& section = *latest_.SectionAt(i);
        if (!IsRez(section)) continue;
        VersionInfoSection* before = installed_.FindSection(section.Name());
        if (before != nullptr) CompareFileLists(installed_, before, &section, record_);
    }
    // What the start-up check found damaged is fetched again though its stamp is unchanged (an
    // archive that is gone is already fetched whole).
    for (int i = 0; i < latest_.SectionCount(); ++i)
        MarkDamagedFiles(latest_.SectionAt(i), DamagedInstalledFiles());
    WriteLog("UpdateGame >> Update FileList Created");
    return Step::Go;
}

UpdateRun::Step UpdateRun::Connect() {
    Status(catalogue::kConnecting);
    countsBytes_ = DownloadBytes(&downloadBytes_);
    const int progress = countsBytes_ ? kBarProgress : kReceivedOnly;
    if (const uint32_t failure = transfers_.Connect(record_, "UpdateGame", progress)) {
        Post(kNotifyNetworkFailure, failure);
        return Step::End;
    }
    if (CancelCheck() == Step::End) return Step::End;
    Status(catalogue::kReadingList);
    return Step::Go;
}

UpdateRun::Step UpdateRun::Download() {
    uint32_t count = 0;
    for (int i = 0; i < latest_.SectionCount(); ++i) {
        VersionInfoSection& section = *latest_.SectionAt(i);
        if (!HasFileList(section)) continue;
        for (int f = 0; f < section.FileCount(); ++f) {
            if (CancelCheck() == Step::End) return Step::End;
            if (section.FileAt(f)->state == kFileFetch) ++count;
        }
    }
    if (countsBytes_) PostByteTotal(record_.window, downloadBytes_);
    else Post(kNotifyProgressTotal, count);
    Status(catalogue::kDownloading);

    std::vector<DownloadJob> jobs;
    std::vector<const FileListEntry*> files;
    switch (ListDownloads(&jobs, &files)) {
        case Listed::All:
            break;
        case Listed::NotSigned:
            PostReleaseRefused(record_);
            return Step::End;
        case Listed::TooLong:
            Post(kNotifyNetworkFailure, NetworkFailureValue(kDownloadNoLocalFile, kStageDownload));
            return Step::End;
    }
    // A keyed launcher fetches objects, which never change under their name: caches may answer.
    transfers_.AllowCaches(LauncherIsKeyed());
    const DownloadsOutcome outcome = transfers_.Run(
        jobs, [&](size_t job) { return CheckCabinet(*files[job], jobs[job]); });
    // The transfers have ended; a run that ends here lets go of its cabinets before it reports,
    // so that its folder can go when the window closes.
    if (outcome.kind != DownloadsOutcome::Kind::Done) held_.clear();
    switch (outcome.kind) {
    case DownloadsOutcome::Kind::Done: break;
    case DownloadsOutcome::Kind::Failed: PostTransferFailure(record_, outcome.result); return Step::End;
    case DownloadsOutcome::Kind::Refused: PostReleaseRefused(record_); return Step::End;
    }
    WriteLog("UpdateGame >> Download Complete");
    Status(catalogue::kUpdating);
    SayNothing();
    return Step::Go;
}

// Calls `visit` with every file to fetch, in the documents' order, while it returns true;
// returns whether it did so for all of them.
template <typename Visit>
bool UpdateRun::EachFileToFetch(Visit visit) const {
    for (int i = 0; i < latest_.SectionCount(); ++i) {
        const VersionInfoSection& section = *latest_.SectionAt(i);
        if (!HasFileList(section)) continue;
        for (int f = 0; f < section.FileCount(); ++f) {
            const FileListEntry& file = *section.FileAt(f);
            if (file.state == kFileFetch && !visit(file)) return false;
        }
    }
    return true;
}

// Every file to fetch, in the documents' order, with the remote path and the cabinet's path.
// Nothing is fetched when a path does not fit, or, keyed, when the release does not list a
// cabinet (there is no object to fetch it from; logged as a refusal).
UpdateRun::Listed UpdateRun::ListDownloads(std::vector<DownloadJob>* jobs,
                                           std::vector<const FileListEntry*>* files) {
    Listed listed = Listed::All;
    EachFileToFetch([&](const FileListEntry& file) {
        const char* name = file.name + 2;
        if (LauncherIsKeyed() && LatestGameManifest().FindDownload(name) == nullptr) {
            LogReleaseRefusal(name, "not listed", record_.path);
            listed = Listed::NotSigned;
            return false;
        }
        char remote[MAX_PATH];
        char cabinet[MAX_PATH];
        if (!paths_.Remote(file, remote) || !paths_.Cabinet(file, cabinet)) {
            listed = Listed::TooLong;
            return false;
        }
        jobs->push_back({remote, cabinet, name,
                         LauncherIsKeyed() ? SignedSize(LatestGameManifest(), name)
                                           : ExpectedSize{}});
        files->push_back(&file);
        return true;
    });
    return listed;
}

// A downloaded cabinet, on its transfer's thread: nothing is extracted from one the publisher did
// not sign. A bar that counts files counts it once it is accepted (one that counts bytes has
// them from the transfer).
FileCheck UpdateRun::CheckCabinet(const FileListEntry& file, const DownloadJob& job) {
    HeldFile cabinet;
    if (!cabinet.Hold(job.local.c_str())) {
        LogReleaseRefusal(file.name + 2, "not held", job.local.c_str());
        return FileCheck::Refused;
    }
    if (LauncherIsKeyed() && !DownloadMatches(LatestGameManifest(), file.name + 2, job.local.c_str()))
        return FileCheck::NotTheFile;
    {
        std::lock_guard<std::mutex> hold(heldLock_);
        held_[ToUpperAscii(job.local)] = std::move(cabinet);
    }
    if (!countsBytes_) Post(kNotifyProgressAdvance, 1);
    return FileCheck::Accepted;
}

// The bytes of every file to fetch, from the release's manifest: known to a keyed launcher,
// whose manifest lists the size of every download. Without a size for each, the bar counts files.
bool UpdateRun::DownloadBytes(uint64_t* total) const {
    if (!LauncherIsKeyed()) return false;
    *total = 0;
    return EachFileToFetch([total](const FileListEntry& file) {
        const ManifestFile* listed = LatestGameManifest().FindDownload(file.name + 2);
        if (listed != nullptr) *total += listed->size;
        return listed != nullptr;
    });
}

uint32_t UpdateRun::CountRemainingWork() {
    uint32_t count = 0;
    auto countState = [](const VersionInfoSection& section, uint32_t state) {
        uint32_t n = 0;
        for (int f = 0; f < section.FileCount(); ++f)
            if (section.FileAt(f)->state == state) ++n;
        return n;
    };
    for (int i = 0; i < latest_.SectionCount(); ++i) {
        const VersionInfoSection& section = *latest_.SectionAt(i);
        if (IsFiles(section) || (IsRez(section) && section.HasMarkedFiles()))
            count += countState(section, kFileFetch);
    }
    for (int i = 0; i < installed_.SectionCount(); ++i) {
        const VersionInfoSection& section = *installed_.SectionAt(i);
        if (IsFiles(section)) {
            count += countState(section, kFileRemove);
        } else if (IsRez(section) && section.HasMarkedFiles()) {
            count += latest_.FindSection(section.Name()) == nullptr ? 1
                                                                    : countState(section, kFileRemove);
        }
    }
    return count;
}

// The downloads have ended by now: the holds are no longer written from other threads.
void UpdateRun::ReleaseCabinet(const char* cabinet) { held_.erase(ToUpperAscii(cabinet)); }

// Whether the cabinet holds `name` alone. Its names are read before anything of it is written;
// held since its check, it cannot change in between.
bool UpdateRun::HoldsOnly(const char* cabinet, const std::string& name) {
    if (!extractor_.CountFiles(cabinet)) return true;  // a damaged cabinet fails to extract
    return std::all_of(extractor_.Names().begin(), extractor_.Names().end(),
                       [&name](const std::string& held) {
                           return EqualsIgnoringCase(held.c_str(), name.c_str());
                       });
}

// A cabinet of the release holds the one file it is named for: another name refuses it.
UpdateRun::Step UpdateRun::ExtractCabinet(const FileListEntry& file, const char* folder) {
    const std::string installed = InstalledNameOf(file);
    const std::string expected = FileNameOfPath(installed.c_str());
    extractor_.SetEntryCheck([expected](const char* name) {
        return EqualsIgnoringCase(name, expected.c_str());
    });
    char cabinet[MAX_PATH];
    const bool composed = paths_.Cabinet(file, cabinet);
    const bool onlyItsFile = composed && HoldsOnly(cabinet, expected);
    const bool extracted = onlyItsFile && extractor_.ExtractAll(cabinet, folder);
    if (composed) ReleaseCabinet(cabinet);
    if (extracted) return Step::Go;
    if (composed && (!onlyItsFile || extractor_.EntryRefused())) {
        LogReleaseRefusal(installed.c_str(), "another file in its cabinet", cabinet);
        if (LauncherIsKeyed()) {
            PostReleaseRefused(record_);
            return Step::End;
        }
    }
    Post(Stopped() ? kNotifyStopped : kNotifyExtractFailed, Stopped() ? kStoppedState : 0);
    return Step::End;
}

UpdateRun::Step UpdateRun::ExtractFiles(VersionInfoSection& section) {
    for (int f = 0; f < section.FileCount(); ++f) {
        const FileListEntry& file = *section.FileAt(f);
        if (file.state != kFileFetch) continue;
        char folder[MAX_PATH];
        if (!paths_.PlainTargetFolder(file, folder)) {
            Post(kNotifyExtractFailed, 0);
            return Step::End;
        }
        TakeNewSpelling(file);
        if (ExtractCabinet(file, folder) == Step::End) return Step::End;
    }
    return Step::Go;
}

// A release that respells an installed file in another case only ("a.txt" for "A.txt", or a
// fullwidth letter for its small form) names the same file to Windows: the cabinet would write
// into it and leave the old spelling. The file takes the new one first. (Nor is it deleted
// afterwards: the new list names it.)
void UpdateRun::TakeNewSpelling(const FileListEntry& file) {
    const VersionInfoSection* installed = installed_.FindSection("FILES");
    const FileListEntry* before = installed != nullptr ? installed->FindFile(file.name) : nullptr;
    if (before == nullptr || std::strcmp(before->name, file.name) == 0) return;
    char from[MAX_PATH];
    char to[MAX_PATH];
    char aside[MAX_PATH];
    if (!paths_.InstalledFile(*before, record_.gameFolder, from) ||
        !paths_.InstalledFile(file, record_.gameFolder, to) ||
        !JoinPath(aside, sizeof aside, "%s.respelled", from) ||
        PrepareFileTarget(from) != FolderWalk::kDone || PrepareFileTarget(aside) != FolderWalk::kDone)
        return;
    // A rename to the same name in another case is not one to every file system (Wine takes the
    // target for a file that is there): the file goes aside first. When a step fails, the cabinet
    // still writes the new contents, under the old spelling.
    if (!MoveFileA(from, aside)) return;
    if (!MoveFileA(aside, to)) MoveFileA(aside, from);
}

// An archive of a REZ section that the installed document does not have: whatever copy of it
// lies in the game folder, nothing says what it holds, so it is built from the downloads of the
// latest list alone.
bool UpdateRun::IsListedOnlyInLatest(const std::string& baseName) const {
    for (int i = 0; i < latest_.SectionCount(); ++i) {
        const VersionInfoSection& section = *latest_.SectionAt(i);
        if (IsRez(section) && EqualsIgnoringCase(section.BaseName(), baseName.c_str()))
            return installed_.FindSection(section.Name()) == nullptr;
    }
    return false;
}

// The archive work's hooks: its status texts, the archives whose stale copy must not be used,
// and, for a keyed launcher, the check of what it writes in place.
ArchiveUpdate::Hooks UpdateRun::ArchiveHooks() {
    ArchiveUpdate::Hooks hooks;
    hooks.say = [this](const char* text) { PostLauncherText(record_.window, text); };
    hooks.freshOnly = [this](const std::string& baseName) { return IsListedOnlyInLatest(baseName); };
    if (!LauncherIsKeyed()) return hooks;
    hooks.check = [this](const char* archive, const std::string& member, const uint8_t* bytes,
                         uint32_t size) {
        const std::string name = "game\\" + member;
        return !IsFetchedMember(name) ||
               WrittenMemberMatches(LatestGameManifest(), name, bytes, size, archive);
    };
    hooks.complete = [this](const char* archive, const std::string& baseName,
                            const RezPatchChanges& changes) {
        return FetchedMembersWritten(archive, baseName, changes);
    };
    return hooks;
}

// Whether the archive member of that installed name is one this run fetched. Others that land
// in an archive (the cabinet of a plain file listed below "game\") are no release member.
bool UpdateRun::IsFetchedMember(const std::string& installedName) const {
    for (int i = 0; i < latest_.SectionCount(); ++i) {
        const VersionInfoSection& section = *latest_.SectionAt(i);
        if (IsRez(section) && FetchedIn(section, installedName)) return true;
    }
    return false;
}

// Whether `section` lists the file of that installed name ("game\Maps\town.dat") to be fetched.
bool UpdateRun::FetchedIn(const VersionInfoSection& section, const std::string& installedName) {
    const std::string listed = ".\\" + installedName + ".cab";
    const FileListEntry* file = section.FindFile(listed.c_str());
    return file != nullptr && file->state == kFileFetch;
}

// Every member that the archive's REZ section fetched is among the members about to be written.
bool UpdateRun::FetchedMembersWritten(const char* archive, const std::string& baseName,
                                      const RezPatchChanges& changes) {
    const VersionInfoSection* section = nullptr;
    for (int i = 0; i < latest_.SectionCount() && section == nullptr; ++i)
        if (IsRez(*latest_.SectionAt(i)) &&
            EqualsIgnoringCase(latest_.SectionAt(i)->BaseName(), baseName.c_str()))
            section = latest_.SectionAt(i);
    if (section == nullptr) return true;
    std::set<std::string> written;
    for (const RezPatchChanges::Written& member : changes.written)
        written.insert(ToUpperAscii("game\\" + member.path));
    for (int f = 0; f < section->FileCount(); ++f) {
        const FileListEntry& file = *section->FileAt(f);
        if (file.state != kFileFetch) continue;
        const std::string name = InstalledNameOf(file);
        if (written.count(ToUpperAscii(name)) != 0) continue;
        LogReleaseRefusal(name.c_str(), "missing", archive);
        return false;
    }
    return true;
}

// The archive itself is left alone until every cabinet is extracted and every removal noted.
UpdateRun::Step UpdateRun::ExtractArchive(VersionInfoSection& section) {
    for (int f = 0; f < section.FileCount(); ++f) {
        const FileListEntry& file = *section.FileAt(f);
        if (file.state != kFileFetch) continue;
        char cabinet[MAX_PATH];
        char folder[MAX_PATH];
        if (!paths_.Cabinet(file, cabinet) || !FolderOf(cabinet, folder)) {
            Post(kNotifyExtractFailed, 0);
            return Step::End;
        }
        if (ExtractCabinet(file, folder) == Step::End) return Step::End;
        std::string member;
        if (MemberOf(file, &member)) archives_.Add(member);
        Say("Delete %s", FileNameOfPath(cabinet));
        DeleteFileBelowGuard(cabinet);
    }
    return Step::Go;
}

UpdateRun::Step UpdateRun::Extract() {
    extractor_.SetNotifyWindow(record_.window, 0);
    extractor_.SetCancelFlag(record_.cancelFlag);
    Post(kNotifyProgressTotal, CountRemainingWork());
    for (int i = 0; i < latest_.SectionCount(); ++i) {
        VersionInfoSection& section = *latest_.SectionAt(i);
        Step step = Step::Go;
        if (IsFiles(section)) step = ExtractFiles(section);
        else if (IsRez(section) && section.HasMarkedFiles()) step = ExtractArchive(section);
        if (step == Step::End) return Step::End;
    }
    WriteLog("UpdateGame >> Extract Complete");
    Status(catalogue::kDeletingFiles);
    SayNothing();
    return Step::Go;
}

UpdateRun::Step UpdateRun::Delete() {
    for (int i = 0; i < installed_.SectionCount(); ++i) {
        VersionInfoSection& section = *installed_.SectionAt(i);
        const bool files = IsFiles(section);
        if (!files && !(IsRez(section) && section.HasMarkedFiles())) continue;
        const VersionInfoSection* latest = latest_.FindSection(section.Name());
        if (!files && latest == nullptr) {
            char archive[MAX_PATH];
            if (paths_.Archive(section, archive)) {
                Say("Delete %s", FileNameOfPath(archive));
                DeleteFileBelowGuard(archive);
            }
            Post(kNotifyProgressAdvance, 1);
            continue;
        }
        for (int f = 0; f < section.FileCount(); ++f) {
            const FileListEntry& file = *section.FileAt(f);
            if (file.state != kFileRemove) continue;
            char path[MAX_PATH];
            const bool composed = files ? paths_.InstalledFile(file, record_.gameFolder, path)
                                        : paths_.InstalledFile(file, record_.tempFolder, path);
            if (composed) {
                Say("Delete %s", FileNameOfPath(path));
                if (files) DeleteFileBelowGuard(path);
                else NoteRemovedMember(section, file);
            }
            Post(kNotifyProgressAdvance, 1);
        }
    }
    WriteLog("UpdateGame >> DeleteFile Complete");
    Status(catalogue::kMakingArchives);
    SayNothing();
    return Step::Go;
}

// A removed member of an archive, by its path below the unpack folder: the archive drops it when
// it is patched or rebuilt. A name outside "game\" was never in an archive.
void UpdateRun::NoteRemovedMember(const VersionInfoSection& section, const FileListEntry& file) {
    std::string member;
    if (MemberOf(file, &member)) archives_.Remove(section.BaseName(), member);
}

// The path below the unpack folder of an archive file ("Maps\town.dat" for
// ".\game\Maps\town.dat.cab"). A name outside "game\" was never in an archive.
bool UpdateRun::MemberOf(const FileListEntry& file, std::string* member) {
    const std::string name = InstalledNameOf(file);
    constexpr size_t kPrefix = sizeof "game\\" - 1;
    if (name.size() <= kPrefix || !EqualsIgnoringCase(name.substr(0, kPrefix).c_str(), "game\\"))
        return false;
    *member = name.substr(kPrefix);
    return true;
}

// True when the archive work ended the run: the failure recovery or the refusal has been posted.
bool UpdateRun::Ended(const ArchiveUpdateResult& result) {
    switch (result.kind) {
    case ArchiveUpdateResult::Kind::Done: return false;
    case ArchiveUpdateResult::Kind::Failed:
        UG_FailProcess(record_.window, result.archive, record_.tempFolder, result.step);
        return true;
    case ArchiveUpdateResult::Kind::Refused: PostReleaseRefused(record_); return true;
    }
    return true;
}

UpdateRun::Step UpdateRun::Pack() {
    if (Ended(archives_.UpdateFolderArchives())) return Step::End;
    Status(catalogue::kCopying);
    if (Ended(archives_.UpdateLooseArchive())) return Step::End;
    return Step::Go;
}

// Every file this run wrote, by hash, before the new version is recorded: the plain files it
// extracted, and of each archive it rebuilt only the members it fetched (reading every member of
// a large archive would cost more than the update).
bool UpdateRun::WrittenFilesMatch() {
    const ReleaseManifest& release = LatestGameManifest();
    for (int i = 0; i < latest_.SectionCount(); ++i) {
        const VersionInfoSection& section = *latest_.SectionAt(i);
        if (IsFiles(section)) {
            for (int f = 0; f < section.FileCount(); ++f) {
                const FileListEntry& file = *section.FileAt(f);
                if (file.state != kFileFetch) continue;
                if (!PlainFileMatches(release, file, record_.gameFolder)) return false;
            }
        } else if (IsRez(section) && section.HasMarkedFiles() && !PatchedInPlace(section) &&
                   !ArchiveWrittenMatches(section)) {
            return false;
        }
    }
    return true;
}

// An archive patched in place had the members it wrote checked before its header was.
bool UpdateRun::PatchedInPlace(const VersionInfoSection& section) const {
    const std::vector<std::string>& patched = archives_.Patched();
    return std::any_of(patched.begin(), patched.end(), [&](const std::string& name) {
        return EqualsIgnoringCase(name.c_str(), section.BaseName());
    });
}

bool UpdateRun::ArchiveWrittenMatches(const VersionInfoSection& section) {
    size_t fetched = 0;
    for (int f = 0; f < section.FileCount(); ++f)
        if (section.FileAt(f)->state == kFileFetch) ++fetched;
    char archive[MAX_PATH];
    size_t checked = 0;
    const auto wanted = [&section](const std::string& name) { return FetchedIn(section, name); };
    if (!paths_.Archive(section, archive) ||
        !ArchiveMembersMatch(LatestGameManifest(), archive, wanted, &checked))
        return false;
    if (checked == fetched) return true;
    LogReleaseRefusal(section.Name(), "missing", archive);
    return false;
}

// The release's manifest goes in beside the game before gvi.dat, so a recorded version always
// has its manifest. Like gvi.dat, it is not there on a retry after the failure recovery.
bool UpdateRun::RecordManifest() {
    char downloaded[MAX_PATH];
    char installed[MAX_PATH];
    if (!JoinPath(downloaded, sizeof downloaded, "%s\\%s", record_.tempFolder,
                  names::kGameManifest) ||
        !JoinPath(installed, sizeof installed, "%s\\%s", record_.gameFolder, names::kGameManifest))
        return false;
    if (GetFileAttributesA(downloaded) == INVALID_FILE_ATTRIBUTES) return true;
    const std::vector<uint8_t>& checked = LatestGameManifest().Bytes();
    return WriteBytesOver(checked.data(), checked.size(), installed);
}

// Records the new version: the downloaded gvi.dat, as it was checked, is written beside the
// installed one and moved over it, so a cut leaves the old record or the new one whole; a truncated record would be
// taken for no installation at the next start. A retry after the failure recovery has no
// downloaded gvi.dat (it went with the temporary folder): the old record stays and the next
// start updates again.
bool UpdateRun::RecordNewVersion() {
    char downloaded[MAX_PATH];
    char installed[MAX_PATH];
    if (!paths_.Document(record_.tempFolder, downloaded) ||
        !paths_.Document(record_.gameFolder, installed))
        return false;
    if (GetFileAttributesA(downloaded) == INVALID_FILE_ATTRIBUTES) return true;
    // The bytes the version check loaded and checked, not the file again.
    const std::string& checked = latest_.Text();
    return WriteBytesOver(checked.data(), checked.size(), installed);
}

// A record that failed is no success: the files are in place but the old version stays
// recorded, so the player is told, as for a file that failed to extract, and the next start
// updates again.
void UpdateRun::Finish() {
    // A file that is not the release's ends the run before the window writes the release's
    // settings or anything records it; the next start updates again.
    if (LauncherIsKeyed() && !WrittenFilesMatch()) {
        PostReleaseRefused(record_);
        return;
    }
    Post(kNotifyWriteSettings, 0);
    if ((LauncherIsKeyed() && !RecordManifest()) || !RecordNewVersion()) {
        WriteLog("\t[ERROR] UpdateGame >> Record gvi.dat");
        Post(kNotifyExtractFailed, 0);
        return;
    }
    WriteLog("UpdateGame >> End Thread");
    Post(kNotifyGameUpdated, 0);
}

void UpdateRun::Run() {
    WriteLog("UpdateGame >> Begin Thread");
    // Planned against a document that did not load, every installed file and archive would be
    // marked for removal and the refused document recorded as installed.
    if (!latest_.IsLoaded()) {
        Post(kNotifyVersionInfoFaulty, kLatestUnreadable);
        return;
    }
    if (Plan() == Step::End || Connect() == Step::End || Download() == Step::End ||
        Extract() == Step::End || Delete() == Step::End || Pack() == Step::End)
        return;
    Finish();
}

}  // namespace

DWORD WINAPI UpdateGame(LPVOID record) {
    UpdateRun run(*static_cast<WorkerParams*>(record));
    run.Run();
    return 0;
}

int StartUpdateGame(HWND window, const char* gameFolder, const char* tempFolder,
                    const char* gameName, const char* host, uint16_t port, const char* path,
                    const char* user, const char* password, uint32_t transfers) {
    return StartWorkerTask(gUpdateRecord, UpdateCancelRequested, UpdateGame, window, gameFolder,
                           tempFolder, gameName, host, port, path, user, password, 0, transfers);
}
