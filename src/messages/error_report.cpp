#include "src/messages/error_report.h"

#include <cwchar>
#include <string>

#include "src/core/codes/resource_ids.h"
#include "src/core/log/error_codes.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/font_face.h"
#include "src/messages/message_catalog.h"
#include "src/messages/wide_text.h"

namespace {

// The detail text of the report being shown; a catalogue text has at most 255 characters.
wchar_t errorDetail[MessageCatalog::kTextSize];

// The three fixed lines of the dialog, by catalogue index.
constexpr int kFirstLineIndex = 22;

INT_PTR CALLBACK ErrorReportProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            reinterpret_cast<DialogFont*>(lParam)->FitTo(dialog);
            const MessageCatalog& catalog = MessageCatalog::Instance();
            SetDlgItemTextW(dialog, IDC_ERROR_LINE1, catalog.WideText(kFirstLineIndex));
            SetDlgItemTextW(dialog, IDC_ERROR_LINE2, catalog.WideText(kFirstLineIndex + 1));
            SetDlgItemTextW(dialog, IDC_ERROR_LINE3, catalog.WideText(kFirstLineIndex + 2));
            SetDlgItemTextW(dialog, IDC_ERROR_DETAIL, errorDetail);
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
        if (auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)))
            return module;
    }
    return GetModuleHandleW(nullptr);
}

static_assert(kReleaseRefusedIndex == static_cast<int>(catalogue::kReleaseRefusedText));

// The catalogue's message for the failure. A catalogue older than the refused-release message
// (the player's lcmsg.gli comes with the launcher package) still shows support staff the code.
std::wstring DetailText(int index) {
    if (index == kNoErrorMessage) return std::wstring();
    const MessageCatalog& catalog = MessageCatalog::Instance();
    if (index == kReleaseRefusedIndex && static_cast<uint32_t>(index) >= catalog.Count())
        return WideFromAnsi(kReleaseRefusedCode);
    return catalog.WideText(static_cast<uint32_t>(index));
}

}  // namespace

void ShowErrorReport(HWND owner, uint32_t category, uint32_t value) {
    const std::wstring detail = DetailText(ErrorMessageIndex(category, value));
    std::wcsncpy(errorDetail, detail.c_str(), MessageCatalog::kTextSize - 1);
    errorDetail[MessageCatalog::kTextSize - 1] = L'\0';
    // Lives as long as the modal dialog whose controls may take it.
    DialogFont font;
    DialogBoxParamW(ModuleOf(owner), MAKEINTRESOURCEW(IDD_ERROR_REPORT), owner, ErrorReportProc,
                    reinterpret_cast<LPARAM>(&font));
}

const wchar_t* ErrorReportDetail() { return errorDetail; }
