#include "src/helpers/trust/release_check.h"

#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "src/core/base/handles_win32.h"
#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/object_path.h"
#include "src/helpers/download/http_downloader.h"
#include "src/helpers/system/path_folders.h"
#include "src/helpers/system/registry_store.h"
#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/sha256_file.h"
#include "src/helpers/trust/signature_check.h"
#include "src/protocol/launcher_settings.h"

namespace {

constexpr char kStep[] = "AcceptManifest";
constexpr uint32_t kHttpNotFound = 404;
constexpr uint32_t kHttpGone = 410;
// FILETIME counts 100-nanosecond steps from 1601; the manifest counts seconds from 1970.
constexpr uint64_t kFileTimeAtUnixEpoch = 116444736000000000ull;
constexpr uint64_t kFileTimePerSecond = 10000000ull;
// A decimal of up to 19 digits and its terminator, with room to spare.
constexpr DWORD kSequenceTextSize = 32;

uint64_t UnixSecondsNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return ticks > kFileTimeAtUnixEpoch ? (ticks - kFileTimeAtUnixEpoch) / kFileTimePerSecond : 0;
}

enum class ReadResult { Read, Missing, Unreadable, TooLarge };

// The whole file, which must fit the manifest's limit.
ReadResult ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    const UniqueFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? ReadResult::Missing
                   : ReadResult::Unreadable;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) return ReadResult::Unreadable;
    if (size.QuadPart > static_cast<LONGLONG>(ReleaseManifest::kMaxFileSize))
        return ReadResult::TooLarge;
    bytes->resize(static_cast<size_t>(size.QuadPart));
    size_t held = 0;
    while (held < bytes->size()) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes->data() + held, static_cast<DWORD>(bytes->size() - held),
                      &read, nullptr))
            return ReadResult::Unreadable;
        if (read == 0) break;  // shorter than its size said: what is there is parsed
        held += read;
    }
    bytes->resize(held);
    return ReadResult::Read;
}

bool SignedByBuiltInKey(const ReleaseManifest& manifest) {
    for (const PublisherKey& key : BuiltInPublisherKeys()) {
        if (VerifyP256Signature(key, manifest.SignedBytes(), manifest.SignedSize(),
                                manifest.Signature()))
            return true;
    }
    return false;
}

const char* SequenceValueName(ManifestKind kind) {
    return kind == ManifestKind::Game ? "GameSequence" : "LauncherSequence";
}

// What this player accepted for a kind: the highest sequence recorded (when the record is as
// this launcher writes it), and the lowest sequence it may accept, never below the floor built
// into the launcher.
struct AcceptedSequence {
    bool recorded = false;
    uint64_t highest = 0;
    uint64_t lowest = 0;
};

// A record that is missing or not as this launcher writes it (another type, not a decimal, too
// long) is worth nothing: else whoever can delete or spoil it (a registry cleaner, a new machine,
// a program that writes the game's key) would reopen every older release that has not expired.
AcceptedSequence ReadAcceptedSequence(const char* key, ManifestKind kind) {
    const uint64_t floor = BuiltInSequenceFloor();
    const char* name = SequenceValueName(kind);
    char text[kSequenceTextSize] = {};
    uint64_t recorded = 0;
    const RegistryText read = ReadRegistryText(HKEY_LOCAL_MACHINE, key, name, text, sizeof text);
    if (read == RegistryText::Read && ParseSequenceNumber(text, &recorded))
        return {true, recorded, recorded > floor ? recorded : floor};
    WriteLog("Release >> %s %s: the built-in lowest sequence %" PRIu64 " holds", name,
             read == RegistryText::Missing ? "not recorded" : "unusable", floor);
    return {false, 0, floor};
}

// Rollback: a release signed before the newest one this player accepted is never installed,
// however valid its signature. Most often it is only a cache's or a slow edge's copy of an
// older root (Older); the player keeps the newer release installed, which is all a rollback
// could take away. Below the built-in floor, with no record of the player's, it is refused.
// The newest accepted one is kept in the game's registry key, and recorded before anything of
// the release is used: a launcher that could not keep it would take the older release again at
// its next start.
ManifestCheck SequenceAccepted(const ReleaseManifest& manifest, const char* path) {
    char key[MAX_PATH];
    if (!JoinStepPath(kStep, key, sizeof key, "%s\\%s", names::kRegistryRoot,
                      gSettings.cdnGameName))
        return ManifestCheck::Refused;
    const AcceptedSequence accepted = ReadAcceptedSequence(key, manifest.Kind());
    if (accepted.recorded && manifest.Sequence() < accepted.highest) {
        WriteLog("Release >> Older %s (sequence %" PRIu64 ", accepted %" PRIu64
                 "): the installed release stays",
                 FileNameOfPath(path), manifest.Sequence(), accepted.highest);
        return ManifestCheck::Older;
    }
    if (manifest.Sequence() < accepted.lowest) {
        LogReleaseRefusal(FileNameOfPath(path), "older release", path);
        return ManifestCheck::Refused;
    }
    if (accepted.recorded && manifest.Sequence() == accepted.highest)
        return ManifestCheck::Accepted;
    const char* name = SequenceValueName(manifest.Kind());
    char text[kSequenceTextSize];
    std::snprintf(text, sizeof text, "%" PRIu64, manifest.Sequence());
    if (!WriteRegistryString(HKEY_LOCAL_MACHINE, key, name, text)) {
        WriteLog("\t[ERROR] Release >> Record %s %s", name, text);
        LogReleaseRefusal(FileNameOfPath(path), "sequence not recorded", path);
        return ManifestCheck::Refused;
    }
    return ManifestCheck::Accepted;
}

bool FileMatches(const ManifestFile* entry, const char* name, const char* path) {
    if (entry == nullptr) {
        LogReleaseRefusal(name, "not listed", path);
        return false;
    }
    // The size first: it costs no read, and most damage (a cut download, a truncated file)
    // shows in it.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        LogReleaseRefusal(name, "missing", path);
        return false;
    }
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size != entry->size) {
        LogReleaseRefusal(name, "size differs", path);
        return false;
    }
    Sha256Digest digest;
    uint64_t hashed = 0;
    if (!HashFile(path, &digest, &hashed)) {
        LogReleaseRefusal(name, "unreadable", path);
        return false;
    }
    if (hashed != entry->size ||
        std::memcmp(digest.bytes, entry->sha256, sizeof digest.bytes) != 0) {
        LogReleaseRefusal(name, "hash differs", path);
        return false;
    }
    return true;
}

// Whether the host said that it has no such file (404, 410 with its error page). That is an
// answer, and asking again would only get the same answer. Any other failure (a server error, a
// proxy's, a timeout) may pass and is asked again.
bool HostHasNone(HttpDownloader& downloader, DownloadResult result) {
    uint32_t status = 0;
    if (result != kDownloadBadStatus && result != kDownloadNotFound) return false;
    return downloader.QueryStatusCode(&status) != 0 &&
           (status == kHttpNotFound || status == kHttpGone);
}

}  // namespace

ReleaseManifest& LatestGameManifest() {
    static ReleaseManifest manifest;
    return manifest;
}

ReleaseManifest& InstalledGameManifest() {
    static ReleaseManifest manifest;
    return manifest;
}

std::vector<std::string>& DamagedInstalledFiles() {
    static std::vector<std::string> names;
    return names;
}

ManifestCheck AcceptManifestFile(const char* path, ManifestKind kind, bool fromHost,
                                 ReleaseManifest* manifest) {
    manifest->Clear();
    const char* what = FileNameOfPath(path);
    std::vector<uint8_t> bytes;
    switch (ReadWholeFile(path, &bytes)) {
        case ReadResult::Read:
            break;
        case ReadResult::Missing:
            return ManifestCheck::Missing;  // the caller knows whether that is a refusal
        case ReadResult::Unreadable:
            LogReleaseRefusal(what, "unreadable", path);
            return ManifestCheck::Refused;
        case ReadResult::TooLarge:
            LogReleaseRefusal(what, "malformed", path);
            return ManifestCheck::Refused;
    }
    ReleaseManifest& read = *manifest;
    if (!read.Parse(bytes.data(), bytes.size())) {
        LogReleaseRefusal(what, "malformed", path);
        return ManifestCheck::Refused;
    }
    if (read.Kind() != kind) {
        LogReleaseRefusal(what, "wrong kind", path);
        read.Clear();
        return ManifestCheck::Refused;
    }
    if (!SignedByBuiltInKey(read)) {
        LogReleaseRefusal(what, "bad signature", path);
        read.Clear();
        return ManifestCheck::Refused;
    }
    // A release may be frozen by its publisher: past its expiry it is no longer vouched for.
    if (read.HasExpiry() && read.ExpiresAt() <= UnixSecondsNow()) {
        LogReleaseRefusal(what, "expired", path);
        read.Clear();
        return ManifestCheck::Refused;
    }
    const ManifestCheck sequence = fromHost ? SequenceAccepted(read, path) : ManifestCheck::Accepted;
    if (sequence != ManifestCheck::Accepted) read.Clear();
    return sequence;
}

ManifestFetch FetchReleaseManifest(const WorkerParams& record, HttpDownloader& downloader,
                                   const char* remote, const char* local, ManifestKind kind,
                                   ReleaseManifest* manifest, DownloadResult* failure) {
    if (failure != nullptr) *failure = kDownloadOk;
    const char* what = FileNameOfPath(local);
    // The downloader's own attempts, but a host that has no manifest is not asked again: a
    // missing manifest is a refusal at once, not eleven requests and a network error.
    const ExpectedSize most = ExpectedSize::AtMost(ReleaseManifest::kMaxFileSize);
    DownloadResult result = kDownloadOk;
    bool missing = false;
    // A host that lacks the manifest, or cannot be reached, gives way to the second host.
    result = downloader.WithHosts(remote, [&](const char* onHost) {
        DownloadResult attempted = kDownloadOk;
        missing = false;
        for (int attempt = 0; attempt < HttpDownloader::kAttempts; ++attempt) {
            attempted = downloader.DownloadFile(onHost, local, most);
            if (attempted == kDownloadOk || attempted == kDownloadCancelled ||
                attempted == kDownloadWrongSize)
                break;
            missing = HostHasNone(downloader, attempted);
            if (missing) break;
        }
        return attempted;
    });
    const bool stopped =
        result == kDownloadCancelled || (result != kDownloadOk && StopRequested(record.cancelFlag));
    if (stopped) {
        PostLauncherNotify(record.window, kNotifyStopped, kStoppedState);
        return ManifestFetch::Ended;
    }
    if (result == kDownloadWrongSize || missing) {
        LogReleaseRefusal(what, missing ? "missing" : "too large", remote);
        PostReleaseRefused(record);
        return ManifestFetch::Ended;
    }
    if (result != kDownloadOk) {
        if (failure != nullptr)
            *failure = result;
        else
            PostLauncherNotify(record.window, kNotifyNetworkFailure,
                               NetworkFailureValue(result, kStageDownload));
        return ManifestFetch::Ended;
    }
    switch (AcceptManifestFile(local, kind, true, manifest)) {
        case ManifestCheck::Accepted:
            return ManifestFetch::Accepted;
        case ManifestCheck::Older:
            return ManifestFetch::Older;
        case ManifestCheck::Missing:  // gone between its download and its read
        case ManifestCheck::Refused:
            break;
    }
    PostReleaseRefused(record);
    return ManifestFetch::Ended;
}

ObjectRemote ObjectRemoteOf(const ReleaseManifest& manifest, const char* name,
                            const char* hostPath, const char* game, char* out, size_t size) {
    const ManifestFile* listed = manifest.FindDownload(name);
    if (listed == nullptr) {
        if (size > 0) out[0] = '\0';
        LogReleaseRefusal(name, "not listed", hostPath);
        return ObjectRemote::NotListed;
    }
    return ObjectPath(hostPath, game, *listed, out, size) ? ObjectRemote::Composed
                                                          : ObjectRemote::TooLong;
}

ExpectedSize SignedSize(const ReleaseManifest& manifest, const char* name) {
    const ManifestFile* listed = manifest.FindDownload(name);
    return listed != nullptr ? ExpectedSize::Exactly(listed->size) : ExpectedSize{};
}

bool SizeRefused(DownloadResult result, const char* name, const char* remote) {
    if (result != kDownloadWrongSize) return false;
    LogReleaseRefusal(name, "size differs", remote);
    return true;
}

bool DownloadMatches(const ReleaseManifest& manifest, const char* name, const char* path) {
    return FileMatches(manifest.FindDownload(name), name, path);
}

bool DownloadBytesMatch(const ReleaseManifest& manifest, const char* name, const void* bytes,
                        size_t size, const char* path) {
    const ManifestFile* entry = manifest.FindDownload(name);
    if (entry == nullptr) {
        LogReleaseRefusal(name, "not listed", path);
        return false;
    }
    Sha256Digest digest;
    if (size != entry->size) {
        LogReleaseRefusal(name, "size differs", path);
        return false;
    }
    if (!HashBytes(bytes, size, &digest) ||
        std::memcmp(digest.bytes, entry->sha256, sizeof digest.bytes) != 0) {
        LogReleaseRefusal(name, "hash differs", path);
        return false;
    }
    return true;
}

bool InstalledMatches(const ReleaseManifest& manifest, const char* name, const char* path) {
    return FileMatches(manifest.FindInstalled(name), name, path);
}

// One entry for both lines: the update's transfers check their files side by side.
void LogReleaseRefusal(const char* what, const char* why, const char* path) {
    WriteLog("\t[ERROR] Release >> Refused %s: %s\n\t>> %s", what, why, path);
}

void PostReleaseRefused(const WorkerParams& record) {
    PostLauncherNotify(record.window, kNotifyVersionInfoFaulty, kReleaseRefused);
}
