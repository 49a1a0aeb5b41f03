#pragma once

#include <cstdint>

// Which catalogue message explains a failure that a task reported: the category is the
// notification code (8 for a network step, 32 for the version information), the value its
// 32-bit value. Every such message ends in its error code, "ERROR CODE: 0x0001" to
// "ERROR CODE: 0x0013", the number support staff ask for.
//
//   category 8:  low half = stage, high half = the stage's result number
//                stage 1, any result      -> MSG_41            (0x0001)
//                stage 2, results 1 to 3  -> MSG_42 to MSG_44  (0x0002 to 0x0004)
//                stage 3, results 1 to 3  -> MSG_45 to MSG_47  (0x0005 to 0x0007)
//                stage 4, results 1 to 6  -> MSG_48 to MSG_53  (0x0008 to 0x000D)
//   category 32: low half = problem 1 to 5, high half ignored
//                                         -> MSG_54 to MSG_58  (0x000E to 0x0012)
//                problem 6 (a release the publisher did not sign)
//                                         -> MSG_61            (0x0013)
//                (MSG_59 and MSG_60 are button captions, so the new text comes after them.)
//
// Returns the catalogue index (MSG_n is index n-1), or kNoErrorMessage for every other pair
// (a refused HTTP status, for example), which the report shows without a detail text.
inline constexpr int kNoErrorMessage = -1;
int ErrorMessageIndex(uint32_t category, uint32_t value);

// The refused release's message, and what the report shows instead when the player's catalogue
// is older than the message (an lcmsg.gli from before signed releases has 60 messages).
inline constexpr int kReleaseRefusedIndex = 60;
inline constexpr char kReleaseRefusedCode[] = "ERROR CODE: 0x0013";
