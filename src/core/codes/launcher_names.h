#pragma once

// The names that the launcher, the patcher and the publisher's host share, each written once
// here: the game's title and registry keys, the files of a game folder, and the files the host
// publishes. A name changed here changes for every part that meets it.
namespace names {

// The game's title: the window's caption and the title of every box the player is asked in.
#define VEX_GAME_TITLE "Vantorel"
inline constexpr char kGameTitle[] = VEX_GAME_TITLE;
inline constexpr wchar_t kGameTitleWide[] = L"" VEX_GAME_TITLE;

// Below HKEY_LOCAL_MACHINE: the publisher's games have a key each under the root, named by the
// host's game name; the game's installer records this game's folder and program in its own.
#define VEX_REGISTRY_ROOT "Software\\Ostrelle"
inline constexpr char kRegistryRoot[] = VEX_REGISTRY_ROOT;
inline constexpr char kGameKey[] = VEX_REGISTRY_ROOT "\\" VEX_GAME_TITLE;
// The launcher's record of the run folders it made: one text value per folder, named by the
// folder's path. A later start removes only what is recorded here.
inline constexpr char kRunFoldersKey[] = VEX_REGISTRY_ROOT "\\" VEX_GAME_TITLE "\\RunFolders";
// Below HKEY_CURRENT_USER, in the game's key there: the speed limit each player chose in the
// window's menu, in kilobytes a second (a DWORD; 0 or missing: no limit).
inline constexpr char kPlayerGameKey[] = VEX_REGISTRY_ROOT "\\" VEX_GAME_TITLE;
inline constexpr char kSpeedLimitValue[] = "SpeedLimit";
#undef VEX_REGISTRY_ROOT
#undef VEX_GAME_TITLE

// What a setting reads as when launcher.gli lacks its key or the file is missing: the tasks take
// a host or path holding it for none.
inline constexpr char kMissingSetting[] = "ERROR";

// The launcher's own files in the game folder (the installation keeps them when it clears the
// folder); the settings file and the updater are on the host too.
inline constexpr char kLauncherProgram[] = "vexlaunch.exe";
inline constexpr char kLauncherSettings[] = "launcher.gli";
inline constexpr char kCatalogue[] = "lcmsg.gli";
inline constexpr char kLauncherLog[] = "launcher.log";
inline constexpr char kUpdater[] = "RazuRa.vte";

// The archive of the game's files that lie directly in "game\" ("game\game_file.rez"); every
// other archive is named after the folder below "game\" that holds its members.
inline constexpr char kLooseArchive[] = "game_file";

// The game's settings that the launcher resets when the publisher raises ForceSetting, relative
// to the game folder.
inline constexpr char kPlayerProfile[] = "Profiles\\Player.txt";
inline constexpr char kDisplaySettings[] = "Display.cfg";

// What a safe replacement appends to a file's name for the copy it writes beside it; a cut run
// leaves that copy behind.
inline constexpr char kSideFileSuffix[] = ".vexnew";

// What the host publishes: the launcher's package and manifest, the version information
// document and the game's manifest, the full installation's package.
inline constexpr char kLauncherPackage[] = "launcher.cab";
inline constexpr char kLauncherManifest[] = "launcher.manifest";
inline constexpr char kVersionDocument[] = "gvi.dat";
inline constexpr char kGameManifest[] = "game.manifest";
inline constexpr char kGamePackage[] = "full.cab";
// The package while it downloads, and the record of what of it has arrived.
inline constexpr char kGamePackagePart[] = "full.cab.part";
inline constexpr char kGamePackageRecord[] = "full.cab.part.info";

}  // namespace names
