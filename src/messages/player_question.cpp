/*
 * Sends every player question through one swappable answerer, held in an atomic function pointer
 * that starts as the real message box; the stop question is built on it.
 */
#include "src/messages/player_question.h"

#include <atomic>

#include "src/messages/catalogue_texts.h"
#include "src/messages/message_catalog.h"

namespace {

int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
    return MessageBoxW(owner, text, caption, style);
}

std::atomic<PlayerAnswerer> answerer{&ShowMessageBox};

}  // namespace

int AskPlayer(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
    return answerer.load()(owner, text, caption, style);
}

PlayerAnswerer SetPlayerAnswerer(PlayerAnswerer replacement) {
    // A null replacement puts the message box back; the previous answerer is returned so it can be
    // restored.
    return answerer.exchange(replacement != nullptr ? replacement : &ShowMessageBox);
}

bool PlayerConfirmsStop(CancelFlag* flag, HWND owner, const wchar_t* caption) {
    if (!StopRequested(flag)) return false;
    const wchar_t* question = MessageCatalog::Instance().WideText(catalogue::kStopQuestion);
    if (AskPlayer(owner, question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) return true;
    // On No the flag goes down, so the task carries on as if Cancel had not been pressed.
    flag->store(0);
    return false;
}
