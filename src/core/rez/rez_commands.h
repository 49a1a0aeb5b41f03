#pragma once

#include <cstdint>

class RezDirectory;

// Runs one archive command; the first argument is a text of option letters (either case, any
// order; of X V C F S the last in that order wins, none of them means I):
//   X extract the archive into the folder      V view (list) the archive; also verbose
//   C create the archive from the folder       F freshen the archive from newer files
//   S sort (reports only)                      I info: is the archive sorted
//   Z warn about zero-length files             L keep the letter case of names
// `toolCommandsOff` makes F, S and I do nothing. `packUnderFolderName` (create only) packs the
// folder below one top directory named after the folder's last path component.
// Result: negative when any error was counted, otherwise the number of resources handled.
// Messages go to the debugger output (DebugTrace) and to the message sink, if one is set.
// Not re-entrant: one command at a time.
int RunRezCommand(const char* options, const char* archivePath, const char* folderPath,
                  int toolCommandsOff, int packUnderFolderName);

// Receives every message of the commands as well (vexrez prints them; tests read them).
using RezMessageSink = void (*)(const char* text, void* context);
void SetRezMessageSink(RezMessageSink sink, void* context);

// The tree operations of the commands; they work on the archive of the running command.
void ExtractRezDirectory(RezDirectory* directory, const char* targetPath);
void ListRezDirectory(RezDirectory* directory);
void PackRezDirectory(RezDirectory* directory, const char* folderPath);
void FreshenRezDirectory(RezDirectory* directory, const char* folderPath);
void PrintRezTotals();
