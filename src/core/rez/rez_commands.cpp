/*
 * Dispatches one archive command. RunRezCommand resets the shared run state, reads the option
 * letters, picks one command and runs it on a RezToolArchive that lives only for that call. Each
 * command opens the archive, runs its tree operation, prints its counts and the error and warning
 * totals, then closes. Create and freshen open for writing, so their Close writes the listings and
 * header back. Errors reach the caller as a negative count and successes as the number of
 * resources handled; info and sort give 0.
 */
#include "src/core/rez/rez_commands.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "src/core/rez/rez_command_run.h"
#include "src/core/rez/rez_names.h"

namespace {

enum class Command { Info, Extract, View, Create, Freshen, Sort };

bool HasOption(const char* options, char letter) {
    for (const char* c = options; c != nullptr && *c != '\0'; ++c) {
        // Letters are passed in upper case, and their lower-case form matches too, so 'x' selects
        // X.
        if (*c == letter || *c == letter - 'A' + 'a') return true;
    }
    return false;
}

Command PickCommand(const char* options) {
    // Later letters of this list win over earlier ones.
    const struct {
        char letter;
        Command command;
    } order[] = {{'X', Command::Extract}, {'V', Command::View},    {'C', Command::Create},
                 {'F', Command::Freshen}, {'S', Command::Sort}};
    // With no command letter the result stays Info; "XC" picks Create because C comes after X in
    // the list.
    Command picked = Command::Info;
    for (const auto& entry : order) {
        if (HasOption(options, entry.letter)) picked = entry.command;
    }
    return picked;
}

bool MissingFolder(const char* folderPath) {
    // Only null counts as missing; an empty path passes.
    if (folderPath != nullptr) return false;
    RezPrint("ERROR! Target directory missing.\n");
    ++CurrentRezRun().errorCount;
    return true;
}

// The update task starts its recovery on a negative result, so an archive that cannot be opened
// (missing, not a rez file, damaged tree) is an error. A file that could not be opened at all has
// already been counted as a disk error by the archive; it is not counted twice.
bool OpenFailed(RezArchive& archive, const char* archivePath, int readOnly) {
    RezCommandRun& run = CurrentRezRun();
    const int errorsBefore = run.errorCount;
    if (archive.Open(archivePath, readOnly, 0, 0)) return false;
    RezPrint("\nFailed to open file %s\n", archivePath);
    if (run.errorCount == errorsBefore) ++run.errorCount;
    return true;
}

void Extract(RezArchive& archive, const char* archivePath, const char* folderPath) {
    if (MissingFolder(folderPath) || OpenFailed(archive, archivePath, 1)) return;
    RezCommandRun& run = CurrentRezRun();
    RezPrint("\nExtracting rez file %s to directory %s\n", archivePath, folderPath);
    ExtractRezDirectory(archive.GetRootDirectory(), folderPath);
    if (run.verbose) RezPrint("\n");
    RezPrint("Finished extracting %i directories %i resources\n", run.directoryCount,
             run.resourceCount);
    PrintRezTotals();
    // The archive was opened read-only, so Close writes nothing back.
    archive.Close();
}

void View(RezArchive& archive, const char* archivePath) {
    if (OpenFailed(archive, archivePath, 1)) return;
    RezCommandRun& run = CurrentRezRun();
    RezPrint("\nView resource file %s\n", archivePath);
    ListRezDirectory(archive.GetRootDirectory());
    RezPrint("\n");
    RezPrint("File contains %i directories %i resources\n", run.directoryCount,
             run.resourceCount);
    PrintRezTotals();
    archive.Close();
}

// The name of the top directory: the folder path's last component, one trailing separator
// dropped first ("...\game\UI\" and "...\game\UI" both give "UI").
std::string TopDirectoryName(const char* folderPath) {
    // A path without any separator gives an empty name.
    std::string path = std::string(folderPath).substr(0, 255);
    // A "\" that is the second byte of the last character is no separator.
    const size_t last = LastSeparator(path);
    if (last != std::string::npos && last + 1 == path.size()) path.pop_back();
    const size_t separator = LastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(separator + 1);
}

void Create(RezArchive& archive, const char* archivePath, const char* folderPath,
            int packUnderFolderName) {
    if (MissingFolder(folderPath)) return;
    // Seeds rand from the clock, so each created archive draws its own padding length from 0 to
    // 255; the header and padding filler bytes written at close come from the same sequence.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    std::srand(static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count()));
    // This open goes around OpenFailed, so a failure here prints nothing and counts no error
    // beyond any that OnDiskError counted.
    if (!archive.Open(archivePath, 0, 1, static_cast<uint32_t>(std::rand() % 256))) return;
    RezCommandRun& run = CurrentRezRun();
    RezPrint("\nCreating rez file %s from directory %s\n", archivePath, folderPath);
    RezDirectory* root = archive.GetRootDirectory();
    if (packUnderFolderName) {
        const std::string name = TopDirectoryName(folderPath);
        // When AddSubdirectory gives null, the failure is reported and counted and nothing is
        // packed.
        if (RezDirectory* top = root->AddSubdirectory(name.c_str())) {
            PackRezDirectory(top, folderPath);
        } else {
            RezPrint("ERROR! Unable to create directory.  Name = %s\n", name.c_str());
            ++run.errorCount;
        }
    } else {
        PackRezDirectory(root, folderPath);
    }
    if (run.verbose) RezPrint("\n");
    RezPrint("Finished creating %i directories %i resources\n", run.directoryCount,
             run.resourceCount);
    // The archive is marked sorted before Close, so the header it writes records it.
    archive.SetSorted(1);
    PrintRezTotals();
    archive.Close();
}

void Freshen(RezArchive& archive, const char* archivePath, const char* folderPath) {
    if (MissingFolder(folderPath) || OpenFailed(archive, archivePath, 0)) return;
    RezCommandRun& run = CurrentRezRun();
    RezPrint("\nFreshening rez file %s from directory %s\n", archivePath, folderPath);
    FreshenRezDirectory(archive.GetRootDirectory(), folderPath);
    if (run.verbose) RezPrint("\n");
    RezPrint("Finished freshening %i directories %i resources\n", run.directoryCount,
             run.resourceCount);
    PrintRezTotals();
    archive.Close();
}

void Info(RezArchive& archive, const char* archivePath) {
    // Unlike OpenFailed, a failed open here counts no error of its own.
    if (!archive.Open(archivePath, 1, 0, 0)) {
        RezPrint("\nFailed to open file %s\n", archivePath);
        return;
    }
    RezPrint("\n Rez File = %s\n", archivePath);
    RezPrint(archive.IsSorted() ? "Is Sorted = TRUE\n" : "Is Sorted = FALSE\n");
    RezPrint("\n");
    PrintRezTotals();
    archive.Close();
}

void Sort(RezArchive& archive, const char* archivePath) {
    // The archive is opened read-only and closed at once, so the file is not changed.
    if (OpenFailed(archive, archivePath, 1)) return;
    RezPrint("\nSorting %s\n", archivePath);
    archive.Close();
}

}  // namespace

void PrintRezTotals() {
    const RezCommandRun& run = CurrentRezRun();
    // The count picks the singular or the plural message.
    if (run.errorCount > 0) {
        RezPrint(run.errorCount == 1 ? "\n%i ERROR HAS OCCURED!!!!!!!\n"
                                     : "\n%i ERRORS HAVE OCCURED!!!!!!!\n",
                 run.errorCount);
    }
    if (run.warningCount > 0) {
        RezPrint(run.warningCount == 1 ? "\n%i WARNING HAS OCCURED!!!!!!!\n"
                                       : "\n%i WARNINGS HAVE OCCURED!!!!!!!\n",
                 run.warningCount);
    }
}

int RunRezCommand(const char* options, const char* archivePath, const char* folderPath,
                  int toolCommandsOff, int packUnderFolderName) {
    RezCommandRun& run = CurrentRezRun();
    // The shared state is reset on each run, so counts never carry over from the previous command.
    run = RezCommandRun{};
    run.toolCommandsOff = toolCommandsOff;
    // V is both the verbose flag and the view command.
    run.verbose = HasOption(options, 'V');
    run.warnZeroLength = HasOption(options, 'Z');
    run.keepCase = HasOption(options, 'L');
    const Command command = PickCommand(options);
    const bool toolCommand =
        command == Command::Freshen || command == Command::Sort || command == Command::Info;
    if (toolCommandsOff && toolCommand) return 0;

    // A null archive path becomes an empty string, so Open gets a non-null path.
    const char* archiveName = archivePath != nullptr ? archivePath : "";
    {
        // The archive is scoped to this block: its destructor runs before run.archive is cleared,
        // and it closes the archive if a command left it open.
        RezToolArchive archive;
        run.archive = &archive;
        switch (command) {
        case Command::Extract: Extract(archive, archiveName, folderPath); break;
        case Command::View: View(archive, archiveName); break;
        case Command::Create: Create(archive, archiveName, folderPath, packUnderFolderName); break;
        case Command::Freshen: Freshen(archive, archiveName, folderPath); break;
        case Command::Info: Info(archive, archiveName); break;
        case Command::Sort: Sort(archive, archiveName); break;
        }
    }
    run.archive = nullptr;
    if (run.errorCount != 0) return -run.errorCount;
    return command == Command::Info || command == Command::Sort ? 0 : run.resourceCount;
}
