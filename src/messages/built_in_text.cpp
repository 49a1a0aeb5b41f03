/*
 * Looks up texts by catalogue index and falls back to a built-in wording only when the catalogue
 * holds fewer messages than the index needs.
 */
#include "src/messages/built_in_text.h"

#include "src/messages/catalogue_texts.h"
#include "src/messages/message_catalog.h"

namespace {

struct BuiltIn {
    uint32_t index;
    const wchar_t* text;
};

// The same wording as lcmsg.utf8.txt; the catalogue's tests hold the two together.
constexpr BuiltIn kBuiltIns[] = {
    {catalogue::kNoSpeedLimit, L"速度制限なし"},
    {catalogue::kSpeedLimitStep, L"{n} MB/秒まで"},
    {catalogue::kPauseDownloads, L"ダウンロードを一時停止"},
    {catalogue::kResumeDownloads, L"ダウンロードを再開"},
    {catalogue::kDownloadsPaused, L"ダウンロード一時停止中"},
    {catalogue::kSpeedLimitInForce, L"上限 {n} MB/秒"},
};

}  // namespace

const wchar_t* BuiltInText(uint32_t index) {
    // A linear scan over the table, where the first matching entry wins. An index that is not
    // listed gives null.
    for (const BuiltIn& builtIn : kBuiltIns)
        if (builtIn.index == index) return builtIn.text;
    return nullptr;
}

const wchar_t* TextOrBuiltIn(uint32_t index) {
    const MessageCatalog& catalog = MessageCatalog::Instance();
    // Any index below Count is answered by the catalogue, even with an empty text, so the built-in
    // copy never overrides it.
    if (index < catalog.Count()) return catalog.WideText(index);
    const wchar_t* builtIn = BuiltInText(index);
    return builtIn != nullptr ? builtIn : L"";
}
