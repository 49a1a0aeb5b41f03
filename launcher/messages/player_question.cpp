/*
 * Routes player questions through one atomically held function pointer, a real message box by
 * default, which SetPlayerAnswerer swaps.
 */
#include "launcher/messages/player_question.h"

#include <atomic>

namespace {

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    return MessageBoxA(owner, text, caption, style);
}

std::atomic<PlayerAnswerer> answerer{&ShowMessageBox};

}  // namespace

int AskPlayer(HWND owner, const char* text, const char* caption, UINT style) {
    return answerer.load()(owner, text, caption, style);
}

PlayerAnswerer SetPlayerAnswerer(PlayerAnswerer replacement) {
    // Passing null puts the message box back rather than storing null.
    return answerer.exchange(replacement != nullptr ? replacement : &ShowMessageBox);
}
