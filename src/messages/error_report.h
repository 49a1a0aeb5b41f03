#pragma once

#include <windows.h>

#include <cstdint>

// The error dialog (resource 125): three fixed lines from the catalogue (MSG_23 to MSG_25: an
// error has occurred; with the information below; please contact the administrator) and a detail
// box with the message that explains the failure and ends in its error code (error_codes.h).
// Shown once per run at most; the caller ends the run after it. Its texts are the catalogue's
// UTF-16 ones and its font one that has their glyphs (font_face.h), so that the report reads
// the same on a system of any language.
//
// Runs the dialog modally over `owner` (the launcher window; its module holds the dialog) and
// returns when the player has pressed Close, the only way out of it. Window thread only.
void ShowErrorReport(HWND owner, uint32_t category, uint32_t value);

// The detail text of the report last shown (empty when its failure has no message).
const wchar_t* ErrorReportDetail();
