// Times the start-up check of a keyed launcher on a large game: the installed manifest read and
// parsed, then every archive member's listed size and the game program's hash compared with it.
//   startup_check_bench generate GAME SOURCE FILES ARCHIVES
//       packs FILES small files (written below SOURCE, which is kept for the comparison) into
//       ARCHIVES archives of GAME\game, with GAME\gvi.dat, GAME\game.manifest and the program
//   startup_check_bench check GAME
//       runs the check once and prints its parts; exits 1 when anything was found damaged
// The manifest's signature is not checked here (this program carries no key); the check that
// follows it reads the same bytes either way.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/core/release/shared_version_info.h"
#include "src/core/rez/rez_commands.h"
#include "src/helpers/trust/release_check.h"
#include "src/helpers/trust/sha256_file.h"
#include "src/tasks/version_check.h"

namespace {

constexpr size_t kProgramSize = 8u << 20;

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && whole;
}

std::string Hex(const std::string& bytes) {
    Sha256Digest digest{};
    HashBytes(bytes.data(), bytes.size(), &digest);
    std::string hex;
    char pair[3];
    for (uint8_t byte : digest.bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Member sizes from 40 to a few kilobytes, the same for the same arguments.
std::string MemberBytes(int file) {
    const size_t size = 40 + static_cast<size_t>((file * 2654435761u) % 3000);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((file + i * 31) & 0xFF);
    return bytes;
}

int Generate(const std::string& game, const std::string& source, int files, int archives) {
    CreateDirectoryA(game.c_str(), nullptr);
    CreateDirectoryA((game + "\\game").c_str(), nullptr);
    CreateDirectoryA(source.c_str(), nullptr);
    std::string document = "[GAME_VERSION]\r\nCOUNT=1\r\nCURR=1050\r\n"
                           "[GAME_INFO]\r\nCOUNT=1\r\nEXECUTABLE=Vantorel.exe\r\n"
                           "[FILES]\r\nCOUNT=1\r\nf=.\\Vantorel.exe.cab|1\r\n";
    std::string manifest = "vexlaunch manifest 1\nkind game\nsequence 1\nversion 1050\n"
                           "signed 1797465600\n";
    std::string program(kProgramSize, 'P');
    if (!WriteBytes(game + "\\Vantorel.exe", program)) return 1;
    manifest += "installed " + Hex(program) + " " + std::to_string(program.size()) +
                " Vantorel.exe\n";
    for (int archive = 0; archive < archives; ++archive) {
        char name[32];
        std::snprintf(name, sizeof name, "Archive%02d", archive);
        const std::string folder = source + "\\" + name;
        CreateDirectoryA(folder.c_str(), nullptr);
        std::string lines;
        int count = 0;
        for (int file = archive; file < files; file += archives, ++count) {
            char member[64];
            std::snprintf(member, sizeof member, "item%06d.dat", file);
            const std::string bytes = MemberBytes(file);
            if (!WriteBytes(folder + "\\" + member, bytes)) return 1;
            lines += "f=.\\game\\" + std::string(name) + "\\" + member + ".cab|1\r\n";
            manifest += "installed " + Hex(bytes) + " " + std::to_string(bytes.size()) +
                        " game\\" + name + "\\" + member + "\n";
        }
        document += "[REZ_" + std::string(name) + "]\r\nCOUNT=" + std::to_string(count + 1) +
                    "\r\nfirst=free\r\n" + lines;
        const std::string rez = game + "\\game\\" + name + ".rez";
        if (RunRezCommand("C", rez.c_str(), folder.c_str(), 1, 1) < 0) return 1;
    }
    manifest += "signature " + std::string(128, '0') + "\n";
    return WriteBytes(game + "\\gvi.dat", document) &&
                   WriteBytes(game + "\\game.manifest", manifest)
               ? 0
               : 1;
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return bytes;
    char piece[65536];
    for (size_t read; (read = std::fread(piece, 1, sizeof piece, in)) > 0;)
        bytes.append(piece, read);
    std::fclose(in);
    return bytes;
}

int Check(const std::string& game) {
    const auto start = std::chrono::steady_clock::now();
    const std::string document = game + "\\gvi.dat";
    if (!InstalledVersionInfo().Load(document.c_str()) ||
        !LatestVersionInfo().Load(document.c_str()))
        return 2;
    const auto documents = std::chrono::steady_clock::now();
    const std::string text = ReadAll(game + "\\game.manifest");
    ReleaseManifest& manifest = InstalledGameManifest();
    const char* why = nullptr;
    if (!manifest.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &why)) {
        std::fprintf(stderr, "startup_check_bench: manifest: %s\n", why != nullptr ? why : "?");
        return 2;
    }
    const auto parsed = std::chrono::steady_clock::now();
    FindDamagedInstalledFiles(game.c_str(), manifest, DamageScan::Sizes);
    const size_t damaged = DamagedInstalledFiles().size();
    const auto checked = std::chrono::steady_clock::now();
    // The program's share of the check, measured again on its own.
    Sha256Digest digest;
    uint64_t size = 0;
    HashFile((game + "\\Vantorel.exe").c_str(), &digest, &size);
    const auto hashed = std::chrono::steady_clock::now();
    std::printf("documents %.4f s  manifest %.4f s  check %.4f s (program hash %.4f s)  "
                "total %.4f s  entries %zu\n",
                Seconds(documents - start), Seconds(parsed - documents), Seconds(checked - parsed),
                Seconds(hashed - checked), Seconds(checked - start), manifest.Installed().size());
    return damaged == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 6)
        return Generate(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "check" && argc == 3) return Check(argv[2]);
    std::fprintf(stderr,
                 "usage: startup_check_bench generate GAME SOURCE FILES ARCHIVES | check GAME\n");
    return 2;
}
