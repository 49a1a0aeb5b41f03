#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

// The text of a code-11 post (a file name or a status text) travels as a heap copy that the
// receiver owns from the moment the message arrives. The poster may reuse its buffer at once, and
// any number of worker threads may post texts at the same time: no buffer is shared.

// Posts code 11 with a copy of `text` (a null text posts no copy: the value is 0). When the post
// cannot be made, the copy is freed here.
void PostLauncherText(HWND window, const char* text);

// The receiver's side: takes the copy that a code-11 value carries; null for the value 0. Every
// receiver of code 11 takes the copy, whether it shows the text or not.
std::unique_ptr<char[]> TakePostedText(uintptr_t value);

// The copy that PostLauncherText hands over, for a sender that delivers code 11 otherwise (a
// window's own tests send it synchronously).
char* CopyPostedText(const char* text);
