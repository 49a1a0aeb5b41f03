/*
 * Reads lcmsg.gli into the process-wide catalogue. Load walks MSG_1, MSG_2, ... and keeps each
 * message twice, as ANSI bytes and as UTF-16, in two vectors that grow together, so one count
 * bounds both. Text and WideText only read them.
 */
#include "src/messages/message_catalog.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr char kMessageSection[] = "MESSAGE";
constexpr char kFontSection[] = "FONT";
// What a missing key reads as; a message with exactly this text ends the list too.
constexpr char kEndOfList[] = "ERROR";

}  // namespace

MessageCatalog& MessageCatalog::Instance() {
    static MessageCatalog catalog;
    return catalog;
}

int MessageCatalog::Load(const char* path) {
    texts_.clear();
    wideTexts_.clear();
    wchar_t widePath[MAX_PATH];
    // A path that does not convert within MAX_PATH wide characters leaves widePath empty for the
    // UTF-16 reads below.
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0) widePath[0] = L'\0';
    for (int number = 1;; ++number) {
        char key[16];
        std::snprintf(key, sizeof key, "MSG_%d", number);
        auto text = std::make_unique<char[]>(kTextSize);
        // The missing-key default is the end marker: after a file with MSG_1 to MSG_72, the read
        // of MSG_73 returns "ERROR" and the loop stops at count 72.
        GetPrivateProfileStringA(kMessageSection, key, kEndOfList, text.get(), kTextSize, path);
        // Byte-exact: "error" in lower case is a message like any other.
        if (std::strcmp(text.get(), kEndOfList) == 0) break;
        texts_.push_back(std::move(text));
        wchar_t wideKey[16];
        std::swprintf(wideKey, 16, L"MSG_%d", number);
        auto wide = std::make_unique<wchar_t[]>(kTextSize);
        // The UTF-16 text is read only for keys the ANSI pass kept, so both lists keep the same
        // length.
        GetPrivateProfileStringW(L"MESSAGE", wideKey, L"", wide.get(), kTextSize, widePath);
        wideTexts_.push_back(std::move(wide));
    }
    count_ = static_cast<uint32_t>(texts_.size());

    // The two font names each fall back to "Arial" on their own; a missing SIZE gives 12.
    GetPrivateProfileStringW(L"FONT", L"NAME", L"Arial", wideFontName_, kFontNameSize, widePath);
    GetPrivateProfileStringA(kFontSection, "NAME", "Arial", fontName_, sizeof fontName_, path);
    fontSize_ = static_cast<int32_t>(
        GetPrivateProfileIntA(kFontSection, "SIZE", kDefaultFontSize, path));
    return 1;
}

const char* MessageCatalog::Text(uint32_t index) const {
    return index < count_ ? texts_[index].get() : "";
}

const wchar_t* MessageCatalog::WideText(uint32_t index) const {
    return index < count_ ? wideTexts_[index].get() : L"";
}
