#pragma once

#include <string>
#include <vector>

#include "src/core/release/release_manifest.h"
#include "src/helpers/download/http_downloader.h"
#include "src/protocol/worker_params.h"

// The launcher's side of signed releases. A keyed launcher (publisher_keys.h) uses nothing that
// came from the download host before it is vouched for: the manifest by a built-in key, every
// other file by its size and SHA-256 in an accepted manifest. Refusals are logged as
//   "\t[ERROR] Release >> Refused <what>: <why>" and "\t>> <path>"
// and reported to the window as (32, kReleaseRefused).

// The game manifests of this run: the one fetched and accepted from the host, and the one the
// game folder holds (game.manifest, signature-checked when read). Like the two version documents
// they are written by one task at a time and read by the later ones.
ReleaseManifest& LatestGameManifest();
ReleaseManifest& InstalledGameManifest();

// What a manifest file came to. Older: a whole, signed, unexpired manifest from the host of a
// release before the newest one this player accepted. A cache or a second edge that has not yet
// seen the new root serves it, so it is no attack and no error: it is not installed, and the
// player goes on with the installed release. Only where nothing is installed is it refused.
enum class ManifestCheck { Accepted, Older, Missing, Refused };

// Reads the manifest file at `path` and accepts it as one of `kind`: it parses, a built-in key
// signed it, it has not expired, and, for one fetched from the host (`fromHost`), its sequence
// is not below the highest this player accepted (Older, logged as
//   "Release >> Older <file> (sequence N, accepted M): the installed release stays")
// nor below the launcher's built-in floor (refused). The record is then raised to it
// (registry); a record that cannot be written refuses the release.
ManifestCheck AcceptManifestFile(const char* path, ManifestKind kind, bool fromHost,
                                 ReleaseManifest* manifest);

enum class ManifestFetch {
    Accepted,
    Older,  // as ManifestCheck::Older: nothing posted, the caller goes on with what is installed
    Ended,  // the final post has gone out: a refusal, or the transfer failure
};

// Downloads `remote` to `local` with `downloader` (connected) and accepts it as above.
// A host that has no manifest (404, 410) is a refusal at once, as is one past the manifest's
// most size (refused before its body is read); one that cannot be fetched (another status, a
// timeout, a network failure) is a transfer failure after the usual attempts: a passing error
// of the host never tells a player that the release is forged. With `failure` given, a transfer
// failure is not posted but left there for the caller (kDownloadOk otherwise).
ManifestFetch FetchReleaseManifest(const WorkerParams& record, HttpDownloader& downloader,
                                   const char* remote, const char* local, ManifestKind kind,
                                   ReleaseManifest* manifest, DownloadResult* failure = nullptr);

// Where a keyed launcher fetches the manifest's download `name`: its object (object_path.h)
// below the host path `hostPath` of the game `game`. NotListed: the manifest does not list it,
// logged as a refusal (with `hostPath`); TooLong: the path does not fit in `size` bytes.
enum class ObjectRemote { Composed, NotListed, TooLong };
ObjectRemote ObjectRemoteOf(const ReleaseManifest& manifest, const char* name,
                            const char* hostPath, const char* game, char* out, size_t size);

// What the downloader is to expect of the manifest's download `name`: exactly its signed size.
// A name the manifest does not list is bounded by its answer's length alone; the check after
// the download (DownloadMatches) refuses it.
ExpectedSize SignedSize(const ReleaseManifest& manifest, const char* name);
// Whether a download of `name` from `remote` ended because its length was not the signed size:
// the host serves another file, a refusal like a differing hash, then logged as one.
bool SizeRefused(DownloadResult result, const char* name, const char* remote);

// Whether the file at `path` is the manifest's download (or installed file) `name`: listed, same
// size, same SHA-256. A mismatch is logged as a refusal naming `name` and `path`.
bool DownloadMatches(const ReleaseManifest& manifest, const char* name, const char* path);
bool InstalledMatches(const ReleaseManifest& manifest, const char* name, const char* path);
// The same for a download already read into memory (from `path`, for the log).
bool DownloadBytesMatch(const ReleaseManifest& manifest, const char* name, const void* bytes,
                        size_t size, const char* path);

// Logs a refusal of `what` (a file name) for `why`, with the path concerned, in the one form
// every refusal takes.
void LogReleaseRefusal(const char* what, const char* why, const char* path);

// Posts (32, kReleaseRefused).
void PostReleaseRefused(const WorkerParams& record);

// Installed files (by their manifest name) that the start-up check found missing or damaged.
// The update fetches each again even when its stamp has not changed.
std::vector<std::string>& DamagedInstalledFiles();
