#include "launcher/messages/message_catalog.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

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
    for (int number = 1;; ++number) {
        char key[16];
        std::snprintf(key, sizeof key, "MSG_%d", number);
        auto text = std::make_unique<char[]>(kTextSize);
        GetPrivateProfileStringA(kMessageSection, key, kEndOfList, text.get(), kTextSize, path);
        // Byte-exact: "error" in lower case is a message like any other.
        if (std::strcmp(text.get(), kEndOfList) == 0) break;
        texts_.push_back(std::move(text));
    }
    count_ = static_cast<uint32_t>(texts_.size());

    GetPrivateProfileStringA(kFontSection, "NAME", "Arial", fontName_, sizeof fontName_, path);
    fontSize_ = static_cast<int32_t>(
        GetPrivateProfileIntA(kFontSection, "SIZE", kDefaultFontSize, path));
    return 1;
}

const char* MessageCatalog::Text(uint32_t index) const {
    return index < count_ ? texts_[index].get() : "";
}
