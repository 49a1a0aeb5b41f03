#include "launcher/messages/error_report.h"

#include <cstring>

#include "launcher/messages/catalogue_texts.h"
#include "launcher/messages/error_codes.h"
#include "launcher/messages/message_catalog.h"
#include "launcher/resources/resource.h"

namespace {

// The detail text of the report being shown; a catalogue text has at most 255 bytes.
char errorDetail[MessageCatalog::kTextSize];

// The three fixed lines of the dialog, by catalogue index.
constexpr int kFirstLineIndex = 22;

INT_PTR CALLBACK ErrorReportProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            const MessageCatalog& catalog = MessageCatalog::Instance();
            SetDlgItemTextA(dialog, IDC_ERROR_LINE1, catalog.Text(kFirstLineIndex));
            SetDlgItemTextA(dialog, IDC_ERROR_LINE2, catalog.Text(kFirstLineIndex + 1));
            SetDlgItemTextA(dialog, IDC_ERROR_LINE3, catalog.Text(kFirstLineIndex + 2));
            SetDlgItemTextA(dialog, IDC_ERROR_DETAIL, errorDetail);
            return FALSE;
        }
        case WM_COMMAND:
            // Only the Close button (or Enter, which presses it) ends the report.
            if (wParam == IDC_ERROR_CLOSE) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

HINSTANCE ModuleOf(HWND owner) {
    if (owner != nullptr) {
        if (auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)))
            return module;
    }
    return GetModuleHandleA(nullptr);
}

static_assert(kReleaseRefusedIndex == static_cast<int>(catalogue::kReleaseRefusedText));

// The catalogue's message for the failure. A catalogue older than the refused-release message
// (the player's lcmsg.gli comes with the launcher package) still shows support staff the code.
const char* DetailText(int index) {
    if (index == kNoErrorMessage) return "";
    const MessageCatalog& catalog = MessageCatalog::Instance();
    if (index == kReleaseRefusedIndex && static_cast<uint32_t>(index) >= catalog.Count())
        return kReleaseRefusedCode;
    return catalog.Text(static_cast<uint32_t>(index));
}

}  // namespace

void ShowErrorReport(HWND owner, uint32_t category, uint32_t value) {
    errorDetail[0] = '\0';
    const int index = ErrorMessageIndex(category, value);
    std::strncpy(errorDetail, DetailText(index), sizeof errorDetail - 1);
    errorDetail[sizeof errorDetail - 1] = '\0';
    DialogBoxParamA(ModuleOf(owner), MAKEINTRESOURCEA(IDD_ERROR_REPORT), owner, ErrorReportProc, 0);
}

const char* ErrorReportDetail() { return errorDetail; }
