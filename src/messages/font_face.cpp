#include "src/messages/font_face.h"

#include <cwchar>

namespace {

// In the order they are tried: the Windows faces first (the launcher's own look on a Japanese
// system), then the free ones. Each has kana and kanji.
constexpr const wchar_t* kJapaneseFaces[] = {
    L"MS UI Gothic", L"MS Gothic",  L"Meiryo UI",        L"Meiryo",      L"Yu Gothic UI",
    L"MS PGothic",   L"IPAGothic",  L"IPAPGothic",       L"Noto Sans CJK JP",
    L"TakaoGothic",  L"VL Gothic",
};

int CALLBACK NoteAnyFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

// Faces whose names start with "@" are the vertical-writing variants: their glyphs lie on their
// sides.
int CALLBACK KeepFirstHorizontalFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD,
                                     LPARAM found) {
    if (font->lfFaceName[0] == L'@') return 1;
    *reinterpret_cast<std::wstring*>(found) = font->lfFaceName;
    return 0;
}

// A screen DC for the font enumeration, given back on every path.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

std::wstring AnyJapaneseFace() {
    const ScreenDc screen;
    LOGFONTW query = {};
    query.lfCharSet = SHIFTJIS_CHARSET;
    std::wstring found;
    EnumFontFamiliesExW(screen.Get(), &query, KeepFirstHorizontalFace,
                        reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

BOOL CALLBACK SetControlFont(HWND control, LPARAM font) {
    SendMessageW(control, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return TRUE;
}

}  // namespace

bool FontFaceInstalled(const wchar_t* face) {
    if (face == nullptr || face[0] == L'\0' || std::wcslen(face) >= LF_FACESIZE) return false;
    const ScreenDc screen;
    LOGFONTW query = {};
    query.lfCharSet = DEFAULT_CHARSET;
    std::wcscpy(query.lfFaceName, face);
    bool found = false;
    EnumFontFamiliesExW(screen.Get(), &query, NoteAnyFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

std::wstring UsableFontFace(const wchar_t* wanted) {
    if (FontFaceInstalled(wanted)) return wanted;
    for (const wchar_t* face : kJapaneseFaces)
        if (FontFaceInstalled(face)) return face;
    std::wstring any = AnyJapaneseFace();
    if (!any.empty()) return any;
    return wanted != nullptr ? wanted : L"";
}

void DialogFont::Release() {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = nullptr;
}

void DialogFont::FitTo(HWND dialog, const wchar_t* templateFace) {
    Release();
    if (FontFaceInstalled(templateFace)) return;
    LOGFONTW font = {};
    const auto current = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    if (current == nullptr || GetObjectW(current, sizeof font, &font) == 0) return;
    const std::wstring face = UsableFontFace(templateFace);
    if (face.size() >= LF_FACESIZE) return;
    std::wcscpy(font.lfFaceName, face.c_str());
    // The template's Korean character set would steer the mapper away from the face again.
    font.lfCharSet = DEFAULT_CHARSET;
    font_ = CreateFontIndirectW(&font);
    if (font_ == nullptr) return;
    SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    EnumChildWindows(dialog, SetControlFont, reinterpret_cast<LPARAM>(font_));
}
