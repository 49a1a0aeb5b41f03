#pragma once

#include <windows.h>

#include <string>

// The faces the launcher names are Japanese ("MS Gothic" in the catalogue) or Korean ("굴림", the
// dialogs' template font), and systems in other languages often lack both. The font mapper would
// then put in a face of the system's own language, which draws the Japanese texts as empty
// boxes. Every face the launcher draws text in is chosen here instead.

// Whether a font family of that face name is installed (the font enumeration knows it).
bool FontFaceInstalled(const wchar_t* face);

// `wanted` when it is installed. Otherwise the first installed face of a short list that carries
// the Japanese glyphs (Windows' own: MS UI Gothic, MS Gothic, Meiryo UI, Meiryo, Yu Gothic UI,
// MS PGothic; then the free ones that Linux systems and Wine prefixes have: IPAGothic,
// IPAPGothic, Noto Sans CJK JP, TakaoGothic, VL Gothic), then any installed face that offers the
// Japanese character set. Only when there is none at all does `wanted` stay, for the font mapper
// to do what it can.
std::wstring UsableFontFace(const wchar_t* wanted);

// The template face of the launcher's dialogs (resource script: FONT 9, "굴림").
inline constexpr wchar_t kDialogTemplateFace[] = L"\uAD74\uB9BC";

// A dialog's font, put in place of its template's face when the system lacks that face: same
// height, the usable face instead. Owns the font, which must outlive the dialog's controls; a
// dialog whose face is installed keeps its own font and nothing is made.
class DialogFont {
public:
    DialogFont() = default;
    ~DialogFont() { Release(); }
    DialogFont(const DialogFont&) = delete;
    DialogFont& operator=(const DialogFont&) = delete;

    // Gives `dialog` and each of its controls the usable font when `templateFace` is missing.
    // Call from WM_INITDIALOG. The font made for an earlier dialog is given back first: that
    // dialog must be gone.
    void FitTo(HWND dialog, const wchar_t* templateFace = kDialogTemplateFace);

    HFONT Get() const { return font_; }

private:
    void Release();

    HFONT font_ = nullptr;
};
