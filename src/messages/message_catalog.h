#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Every text the player sees, by index (index i is the key MSG_(i+1) of lcmsg.gli), and the font
// of the window's status text. The file lies beside the launcher; replacing it changes the
// launcher's language. Loaded once by the window's set-up, then only read, from any thread.
//
// lcmsg.gli is a private-profile file, read with the system's profile functions, which hand the
// texts over in the system's ANSI code page (the shipped file is UTF-16LE, so a Japanese system
// gets Shift-JIS):
//   [FONT]     NAME = face name of the status font (default "Arial", cut to 63 bytes)
//              SIZE = its height in pixels (default 12)
//   [MESSAGE]  MSG_1, MSG_2, ... = the messages; a value in double quotes loses the quotes and
//              keeps the spaces inside them. The first key that is missing or reads exactly
//              "ERROR" ends the list; nothing after it is read. A message keeps at most 255 bytes.
class MessageCatalog {
public:
    static constexpr size_t kTextSize = 256;
    static constexpr size_t kFontNameSize = 64;
    static constexpr int32_t kDefaultFontSize = 12;

    // The process-wide catalogue, created empty on the first call (from the window thread,
    // before any task runs) and freed at process exit.
    static MessageCatalog& Instance();

    // Reads the catalogue at `path` (a full path). A missing file leaves no messages and the
    // default font. Meant to be called once: loading again frees the texts handed out before.
    // Always returns 1.
    int Load(const char* path);

    // The message at `index`, or the empty text when there is none. Valid until process exit.
    const char* Text(uint32_t index) const;
    // The same message as the UTF-16 text the file holds, whatever the system's code page: what
    // the window and the player's questions show. The ANSI text above is for what stays 8-bit
    // (the log, paths).
    const wchar_t* WideText(uint32_t index) const;
    uint32_t Count() const { return count_; }
    const char* FontName() const { return fontName_; }
    const wchar_t* WideFontName() const { return wideFontName_; }
    int32_t FontSize() const { return fontSize_; }

private:
    uint32_t count_ = 0;
    std::vector<std::unique_ptr<char[]>> texts_;
    std::vector<std::unique_ptr<wchar_t[]>> wideTexts_;
    char fontName_[kFontNameSize] = "Arial";
    wchar_t wideFontName_[kFontNameSize] = L"Arial";
    int32_t fontSize_ = kDefaultFontSize;
};
