#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "src/protocol/worker_params.h"

// Counts and extracts the entries of a Microsoft Cabinet archive (full.cab, the update cabinets)
// below a destination folder. The cabinet format is read by the system's cabinet iterator, which
// calls back here once per entry: this side decides where each entry lands, replaces what is
// there, reports each file to the launcher window and lets the player stop between files.
//
// Entry names come from the download host. An entry that would land outside the destination
// (a root, a drive, a step up), whose target does not fit a path, or whose way there passes a
// link (a folder guarded against links, link_guard.h) is refused, and that ends the extraction as
// a failure; entries before it stay written.
//
// One per worker thread, on its stack; every call comes from that thread.
class CabinetExtractor {
public:
    CabinetExtractor() = default;
    virtual ~CabinetExtractor() = default;
    CabinetExtractor(const CabinetExtractor&) = delete;
    CabinetExtractor& operator=(const CabinetExtractor&) = delete;

    // Stores the window for the posts and the stop question, and whether each file's name is
    // posted (code 11). A null window is refused (returns 0, nothing stored); else returns 1.
    int SetNotifyWindow(HWND window, int progressOn);
    // The task's cancel flag, read before every file; may be null (never asks then).
    void SetCancelFlag(CancelFlag* flag) { cancelFlag_ = flag; }
    // Called once every entry is written and just before the top-level gvi.dat is moved into
    // place (the commit point), with the path it was written to beside its place, or null when
    // the cabinet has none. The caller checks what the run wrote there and puts its own record
    // (the installed manifest) in place first; false keeps gvi.dat out (its side file is
    // removed) and ExtractAll fails. Not called for a run that already failed or was stopped.
    using BeforeDocumentHook = std::function<bool(const char* documentSide)>;
    void SetBeforeDocument(BeforeDocumentHook hook) { beforeDocument_ = std::move(hook); }
    // Sees each entry's name before anything is written for it: false refuses the entry
    // ("\t[ERROR] ExtractAll >> Not In Release" and the name) and fails the extraction, with
    // EntryRefused() true. Only the names the release accounts for are let through.
    using EntryCheck = std::function<bool(const char* name)>;
    void SetEntryCheck(EntryCheck check) { entryCheck_ = std::move(check); }
    // Whether the last ExtractAll ended on an entry the check refused.
    bool EntryRefused() const { return entryRefused_; }

    // Counts the entries, adds up their uncompressed sizes and lists their names; writes
    // nothing. Returns 1 with FileCount, TotalSize and Names set, or 0 when the path is missing
    // or the cabinet cannot be read.
    int CountFiles(const char* cabinetPath);
    uint32_t FileCount() const { return fileCount_; }
    uint32_t TotalSize() const { return totalSize_; }
    // The entries' names as the cabinet gives them, unchecked: a name is checked where it is
    // used (extraction refuses one that would leave its folder).
    const std::vector<std::string>& Names() const { return names_; }

    // Extracts every entry to `destinationFolder` + "\" + its name (folder given without a
    // trailing separator), creating folders and replacing existing files, read-only ones too.
    // Returns 1 when every entry was written and the cancel flag does not hold 1 at the end;
    // 0 on a missing argument, a damaged cabinet, a refused entry, a failed write, or when the
    // player chose to stop (the flag then stays 1). Nothing written before a failure is undone.
    int ExtractAll(const char* cabinetPath, const char* destinationFolder);

private:
    HWND notifyWindow_ = nullptr;
    int32_t progressOn_ = 0;
    uint32_t fileCount_ = 0;
    uint32_t totalSize_ = 0;
    std::vector<std::string> names_;
    CancelFlag* cancelFlag_ = nullptr;
    BeforeDocumentHook beforeDocument_;
    EntryCheck entryCheck_;
    bool entryRefused_ = false;
};
