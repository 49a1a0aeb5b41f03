#include "src/helpers/cabinet/cabinet_extractor.h"

#include <setupapi.h>

#include <cstring>
#include <utility>

#include "src/core/base/handles_win32.h"
#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/core/release/file_name_rule.h"
#include "src/helpers/system/path_folders.h"
#include "src/helpers/system/replace_file.h"
#include "src/messages/player_question.h"
#include "src/protocol/posted_text.h"

// The cabinet format is read by SetupIterateCabinetA, which calls back once per notification
// with pointer-sized parameters: for a file in the cabinet the first one points at its
// FILE_IN_CABINET_INFO_A (name in the cabinet, uncompressed size, a MAX_PATH buffer for the
// target that we fill), for an extracted file at its FILEPATHS_A. Whatever a callback answers
// other than "go on" ends the iteration, which then reports failure.

namespace {

constexpr wchar_t kStopCaption[] = L"Message";
// The installed version document: while it is missing or old, the next start finishes the
// installation or update; so it is put in place only after every other file is.

// A file written under its side name, waiting to be moved over its target.
struct SideWrite {
    char target[MAX_PATH];
    char side[MAX_PATH];
    bool written;
};

// What one ExtractAll run hands to every callback.
struct ExtractionRun {
    char destination[MAX_PATH];
    HWND window;
    int32_t progressOn;
    CancelFlag* cancelFlag;
    // Set once an entry was answered with an abort. Not every cabinet iterator ends on that
    // answer (Wine's takes it as a skip and goes on): the run remembers it, writes nothing more
    // and fails all the same.
    bool aborted;
    // The entry being written beside the file it replaces (target empty when it is written in
    // place: nothing was there).
    SideWrite current;
    // The cabinet's top-level gvi.dat, held under its side name until the run has succeeded.
    SideWrite document;
    bool currentIsDocument;
    uint32_t currentSize;  // the entry's uncompressed size, as the cabinet gives it
    const CabinetExtractor::EntryCheck* entryCheck;  // may hold nothing
    bool entryRefused;
};

struct Tally {
    uint32_t count;
    uint32_t total;
    std::vector<std::string>* names;
};

UINT CALLBACK CountingCallback(PVOID context, UINT notification, UINT_PTR param1,
                               UINT_PTR /*param2*/) {
    if (notification != SPFILENOTIFY_FILEINCABINET) return NO_ERROR;
    auto& tally = *static_cast<Tally*>(context);
    const auto& info = *reinterpret_cast<const FILE_IN_CABINET_INFO_A*>(param1);
    ++tally.count;
    tally.total += info.FileSize;
    if (info.NameInCabinet != nullptr) tally.names->emplace_back(info.NameInCabinet);
    return FILEOP_SKIP;
}

// The player's stop request is honoured between files. True when the run is to end here.
bool PlayerStops(const ExtractionRun& run) {
    return PlayerConfirmsStop(run.cancelFlag, run.window, kStopCaption);
}

// An entry that must not be written ends the run: skipping it would install a game with a file
// missing and report success.
UINT RefuseEntry(ExtractionRun& run, FILE_IN_CABINET_INFO_A& info, DWORD error,
                 const char* reason) {
    run.aborted = true;
    WriteLog("\t[ERROR] ExtractAll >> %s", reason);
    WriteLog("\t>> %s", info.NameInCabinet);
    info.Win32Error = error;
    return FILEOP_ABORT;
}

// A file that replaces an existing one is written beside it and moved over it once it is whole,
// so that a cut at any moment leaves the old file or the new one, never a truncated mix. The
// top-level gvi.dat is always written beside its place and moved in last (ExtractAll).
UINT ChooseWriteTarget(ExtractionRun& run, FILE_IN_CABINET_INFO_A& info) {
    run.current = SideWrite{};
    run.currentSize = info.FileSize;
    run.currentIsDocument = _stricmp(info.NameInCabinet, names::kVersionDocument) == 0;
    const bool exists = GetFileAttributesA(info.FullTargetName) != INVALID_FILE_ATTRIBUTES;
    if (!run.currentIsDocument && !exists) return FILEOP_DOIT;
    SideWrite& write = run.currentIsDocument ? run.document : run.current;
    write = SideWrite{};
    if (!SideFileName(info.FullTargetName, write.side, sizeof write.side))
        return RefuseEntry(run, info, ERROR_FILENAME_EXCED_RANGE, "Name Too Long");
    std::memcpy(write.target, info.FullTargetName, sizeof write.target);
    // A side file that a cut run left behind is written again.
    SetFileAttributesA(write.side, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(write.side);
    std::memcpy(info.FullTargetName, write.side, sizeof write.side);
    return FILEOP_DOIT;
}

// The target is destination + "\" + the name as it stands in the cabinet, so the name itself
// decides whether it stays below the destination: it is checked before anything is touched.
UINT PrepareTarget(ExtractionRun& run, FILE_IN_CABINET_INFO_A& info) {
    if (run.aborted) return FILEOP_ABORT;
    if (PlayerStops(run)) {
        run.aborted = true;
        info.Win32Error = ERROR_CANCELLED;
        return FILEOP_ABORT;
    }
    if (info.NameInCabinet == nullptr || !IsSafeRelativeName(info.NameInCabinet)) {
        return RefuseEntry(run, info, ERROR_INVALID_NAME, "Unsafe Name");
    }
    if (*run.entryCheck && !(*run.entryCheck)(info.NameInCabinet)) {
        run.entryRefused = true;
        return RefuseEntry(run, info, ERROR_INVALID_NAME, "Not In Release");
    }
    // A cut target would be another file than the one named.
    if (!JoinPath(info.FullTargetName, sizeof info.FullTargetName, "%s\\%s", run.destination,
                  info.NameInCabinet)) {
        return RefuseEntry(run, info, ERROR_FILENAME_EXCED_RANGE, "Name Too Long");
    }

    if (run.progressOn != 0 && run.window != nullptr) {
        PostLauncherText(run.window, FileNameOfPath(info.NameInCabinet));
    }
    // A link on the way would carry the write elsewhere.
    if (!CreatePathFolders(info.FullTargetName))
        return RefuseEntry(run, info, ERROR_ACCESS_DENIED, "Unsafe Folder");
    return ChooseWriteTarget(run, info);
}

// The iterator does not always tell when a write went wrong: a file that cannot be opened now
// was not extracted.
// Nor does it always tell when the data ran out (a cabinet cut short): it may report a file
// extracted that holds only the bytes before the cut. Such a file must never replace a whole one.
bool WrittenWhole(const char* path, uint32_t size) {
    const UniqueFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER length{};
    return file && GetFileSizeEx(file.Get(), &length) && length.QuadPart == size;
}

UINT CheckExtracted(ExtractionRun& run, const FILEPATHS_A& paths) {
    if (!WrittenWhole(paths.Target, run.currentSize)) {
        // What is there is not the cabinet's file; a side file goes with the run's end.
        run.aborted = true;
        if (run.current.target[0] == '\0' && !run.currentIsDocument) DeleteFileA(paths.Target);
        return ERROR_FILE_NOT_FOUND;
    }
    if (run.current.target[0] != '\0') {
        if (!MoveWrittenFileOver(run.current.side, run.current.target)) {
            run.aborted = true;
            WriteLog("\t[ERROR] ExtractAll >> Replace Failed");
            WriteLog("\t>> %s", run.current.target);
            return ERROR_FILE_NOT_FOUND;
        }
        run.current = SideWrite{};
    } else if (run.currentIsDocument) {
        run.document.written = true;
    }
    if (run.window != nullptr) PostLauncherNotify(run.window, kNotifyProgressAdvance, 1);
    return NO_ERROR;
}

// Puts the held gvi.dat in place when the run wrote everything and the caller's last check
// agrees, else removes its side file: an incomplete or refused installation must not look
// complete.
bool PlaceDocument(ExtractionRun& run, bool whole,
                   const CabinetExtractor::BeforeDocumentHook& beforeDocument) {
    if (run.current.side[0] != '\0') DeleteFileA(run.current.side);
    const bool held = run.document.side[0] != '\0';
    if (whole && (!held || run.document.written) && beforeDocument &&
        !beforeDocument(held ? run.document.side : nullptr))
        whole = false;
    if (!held) return whole;
    if (whole && run.document.written)
        return MoveWrittenFileOver(run.document.side, run.document.target);
    DeleteFileA(run.document.side);
    return false;
}

UINT CALLBACK ExtractionCallback(PVOID context, UINT notification, UINT_PTR param1,
                                 UINT_PTR /*param2*/) {
    auto& run = *static_cast<ExtractionRun*>(context);
    switch (notification) {
        case SPFILENOTIFY_FILEINCABINET:
            return PrepareTarget(run, *reinterpret_cast<FILE_IN_CABINET_INFO_A*>(param1));
        case SPFILENOTIFY_FILEEXTRACTED:
            return CheckExtracted(run, *reinterpret_cast<const FILEPATHS_A*>(param1));
        case SPFILENOTIFY_NEEDNEWCABINET:
            // Archives that continue in a second file are not shipped: no new cabinet is named.
        default:
            return NO_ERROR;
    }
}

}  // namespace

int CabinetExtractor::SetNotifyWindow(HWND window, int progressOn) {
    if (window == nullptr) return 0;
    notifyWindow_ = window;
    progressOn_ = progressOn;
    return 1;
}

int CabinetExtractor::CountFiles(const char* cabinetPath) {
    if (cabinetPath == nullptr) return 0;
    fileCount_ = 0;
    totalSize_ = 0;
    names_.clear();
    Tally tally{0, 0, &names_};
    const BOOL iterated = SetupIterateCabinetA(cabinetPath, 0, &CountingCallback, &tally);
    fileCount_ = tally.count;
    totalSize_ = tally.total;
    return iterated ? 1 : 0;
}

int CabinetExtractor::ExtractAll(const char* cabinetPath, const char* destinationFolder) {
    entryRefused_ = false;
    if (cabinetPath == nullptr || destinationFolder == nullptr) return 0;
    ExtractionRun run{};
    // A cut destination would be another folder.
    const size_t folderLength = std::strlen(destinationFolder);
    if (folderLength >= sizeof run.destination) return 0;
    std::memcpy(run.destination, destinationFolder, folderLength);
    run.window = notifyWindow_;
    run.progressOn = progressOn_;
    run.cancelFlag = cancelFlag_;
    run.entryCheck = &entryCheck_;

    const bool whole = SetupIterateCabinetA(cabinetPath, 0, &ExtractionCallback, &run) &&
                       !run.aborted && !StopRequested(cancelFlag_);
    const bool placed = PlaceDocument(run, whole, beforeDocument_);
    entryRefused_ = run.entryRefused;
    return placed ? 1 : 0;
}
