#pragma once

#include <cstdint>

// The texts that came into the catalogue after launchers had shipped with it. A player's
// lcmsg.gli comes with the launcher package, so a launcher may meet one older than itself: a
// menu entry or a status text it lacks would show blank. Such a text has a built-in copy of the
// shipped wording here, used only while the catalogue has no message at its index at all. A
// catalogue that has the message, translated or even empty, is what the player reads.

// The catalogue's UTF-16 text at `index` (catalogue_texts.h), or the built-in copy when the
// catalogue ends before it; the empty text when there is neither. Valid until process exit.
const wchar_t* TextOrBuiltIn(uint32_t index);

// The built-in copy of the text at `index`, or null when it has none.
const wchar_t* BuiltInText(uint32_t index);
