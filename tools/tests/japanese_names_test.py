"""Japanese names through the rez tools and the publisher, as a publisher of the Japanese game
meets them: vexrez packing and unpacking names in code page 932 (Shift-JIS), where the second byte
of many characters is "\\" or looks like a lower-case letter, and tools/publish_game.py publishing
such names so that the launcher's update packs the same archives again.

Run by ctest with VEX_BUILD_DIR naming the build: the native build tests the host vexrez and the
publisher; the win64 build (inside tools/lib/wine-session.sh) adds vexrez.exe under Wine with the
Japanese ANSI code page, against the host vexrez of its host-tools folder.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("VEX_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.abspath(os.environ.get("VEX_BUILD_DIR", os.getcwd()))
PUBLISH_GAME = os.path.join(SOURCE, "tools", "publish_game.py")
WINDOWS_VEXREZ = os.path.join(BUILD, "vexrez.exe")
WINE_RUN = os.path.join(BUILD, "wine-run.sh")
CODE_PAGE = "cp932"


def host_vexrez():
    for path in (os.path.join(BUILD, "host-tools", "vexrez"), os.path.join(BUILD, "vexrez")):
        if os.path.isfile(path):
            return path
    raise RuntimeError(f"no host vexrez in {BUILD}")


# Files of a folder to pack ("/" between folders) -> what packing and unpacking make of them.
# so, hyou, nou, juu and yo have "\\" as their second byte; tsu and te have "c" and "e", which
# upper-casing byte by byte turned into i and u ("tsu-ru" into "i-ru", "aitemu" into "aiumu").
PACKED_NAMES = {
    "ソ/表.txt": "ソ/表.TXT",
    "能十予.dat": "能十予.DAT",
    "ツール.txt": "ツール.TXT",
    "アイテム.dat": "アイテム.DAT",
    "イール.txt": "イール.TXT",
    "aソb.ツ": "AソB.ツ",
    "表x/y予.txt": "表X/Y予.TXT",
}


def on_disk(name):
    """The path of a file named by the code page 932 bytes of `name` on this host."""
    return os.fsdecode(name.encode(CODE_PAGE))


def from_disk(path):
    return os.fsencode(path).decode(CODE_PAGE)


def write_tree(root, files, encode):
    """Writes {relative name: bytes} below root; `encode` turns a name into its path on disk."""
    for name, data in files.items():
        path = os.path.join(root, encode(name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def read_tree(root, decode):
    """{relative name ("/" between folders): bytes} of every file below root."""
    found = {}
    for folder, _, files in os.walk(root):
        for file in files:
            path = os.path.join(folder, file)
            with open(path, "rb") as f:
                found[decode(os.path.relpath(path, root))] = f.read()
    return found


def windows_path(path):
    """Wine's name of a host path; a final "/" stays, as "\\"."""
    final = "\\" if path.endswith("/") else ""
    return "Z:" + os.path.abspath(path).replace("/", "\\") + final


def unpack_cabinet(cabinet, folder):
    """The cabinet's files below `folder`, their code page 932 names read as such (gcab would
    take a "\\" second byte for a folder separator)."""
    subprocess.run(["cabextract", "-q", "-e", CODE_PAGE, "-d", folder, cabinet], check=True)
    return read_tree(folder, lambda path: path)


def run(command, **options):
    """Runs a program with its output in a file (a Wine program's output pipe may never end)."""
    with tempfile.TemporaryFile() as output:
        result = subprocess.run(command, stdout=output, stderr=subprocess.STDOUT, **options)
        output.seek(0)
        return result.returncode, output.read()


class Vexrez:
    """One of the two vexrez builds, with the code page 932 that the game's names are in."""

    def __init__(self, windows):
        self.windows = windows

    def __call__(self, *arguments):
        if self.windows:
            arguments = [windows_path(a) if os.path.isabs(a) else a for a in arguments]
            environment = dict(os.environ, VEX_WINE_LOCALE="ja_JP.UTF-8")
            code, output = run([WINE_RUN, WINDOWS_VEXREZ, *arguments], env=environment)
        else:
            code, output = run([host_vexrez(), *arguments, "--code-page", "932"])
        if code != 0:
            raise AssertionError(f"vexrez {' '.join(arguments)} failed:\n"
                                 f"{output.decode(CODE_PAGE, 'replace')}")

    # Windows gives its programs the names of the (UTF-8) Unix file system in its ANSI code page;
    # on the host the names on disk are the code page's bytes themselves.
    def encode(self, name):
        return name if self.windows else on_disk(name)

    def decode(self, path):
        return path if self.windows else from_disk(path)


def vexrez_builds():
    builds = [Vexrez(windows=False)]
    if os.path.isfile(WINDOWS_VEXREZ):
        builds.append(Vexrez(windows=True))
    return builds


class JapaneseNamesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vex-japanese-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def test_vexrez_packs_and_unpacks_japanese_names_unchanged(self):
        files = {name: f"bytes of {name}".encode("utf-8") for name in PACKED_NAMES}
        expected = {PACKED_NAMES[name]: data for name, data in files.items()}
        builds = vexrez_builds()
        for packer in builds:
            for unpacker in builds:
                with self.subTest(packer=packer.windows, unpacker=unpacker.windows):
                    source, archive = self.path(f"src{packer.windows}"), self.path("a.rez")
                    target = self.path(f"out{packer.windows}{unpacker.windows}")
                    shutil.rmtree(source, ignore_errors=True)
                    write_tree(source, files, packer.encode)
                    packer("C", archive, source)
                    unpacker("X", archive, target)
                    self.assertEqual(read_tree(target, unpacker.decode), expected)

    def test_the_host_vexrez_knows_only_plain_bytes_and_code_page_932(self):
        os.makedirs(self.path("src"))
        for page, status in (("932", 0), ("0", 0), ("1252", 1), ("x", 1)):
            with self.subTest(page):
                code, output = run([host_vexrez(), "C", self.path("a.rez"), self.path("src"),
                                    "--code-page", page])
                self.assertEqual(code, status, output)

    def publish(self, files):
        """Publishes a game of `files` ({"/"-separated name: bytes}) below self.path("host")."""
        source = self.path("game")
        write_tree(source, files, lambda name: name)
        config = self.path("launcher.gli")
        with open(config, "wb") as f:
            f.write(b'[LAUNCHER]\r\nVERSION = 1\r\nCDN_GAME_NAME = "vt"\r\nPATH1 = "patch"\r\n')
        subprocess.run([sys.executable, PUBLISH_GAME, source, self.path("host"), "--launcher-gli",
                        config, "--lcmsg", config, "--version", "3", "--vexrez", host_vexrez()],
                       check=True, stdout=subprocess.DEVNULL)
        return self.path("host", "patch")

    def test_the_publisher_writes_japanese_names_in_code_page_932(self):
        files = {
            "data/ソフト.txt": b"soft",
            "game/表/ツール.dat": b"tool",
            "game/表/アイテム.dat": b"item",
            "game/Maps/能力.dat": b"ability",
            "game/十予.bik": b"loose",
        }
        published = self.publish(files)

        with open(os.path.join(published, "vt_patch", "gvi.dat"), "rb") as f:
            document = f.read().decode(CODE_PAGE)
        for line in ("\r\n[REZ_表]\r\n", "\r\nARCHIVE=表.rez\r\n"):
            self.assertIn(line, document)
        for name in files:
            self.assertIn("=.\\" + name.replace("/", "\\") + ".cab|", document)

        # One cabinet per file at its name's path, holding the file under its base name in code
        # page 932, not marked as a UTF-8 name.
        for name, data in files.items():
            with self.subTest(name):
                cabinet = os.path.join(published, "vt_patch", on_disk(name) + ".cab")
                self.assertEqual(unpack_cabinet(cabinet, self.path("cabinets", name)),
                                 {name.split("/")[-1]: data})

        full = unpack_cabinet(os.path.join(published, "vt_full", "full.cab"), self.path("full"))
        self.assertEqual(full["data/ソフト.txt"], b"soft")
        archives = {name: self.published_archive(self.path("full", name))
                    for name in ("game/表.rez", "game/Maps.rez", "game/game_file.rez")}
        self.assertEqual(archives, {
            "game/表.rez": {"表/ツール.DAT": b"tool", "表/アイテム.DAT": b"item"},
            "game/Maps.rez": {"Maps/能力.DAT": b"ability"},
            "game/game_file.rez": {"十予.BIK": b"loose"},
        })

    def published_archive(self, archive):
        target = tempfile.mkdtemp(dir=self.folder)
        Vexrez(windows=False)("X", archive, target)
        return read_tree(target, from_disk)

    @unittest.skipUnless(os.path.isfile(WINDOWS_VEXREZ), "needs the Windows build")
    def test_an_archive_the_update_packs_again_holds_the_published_names(self):
        """What the update does with a published archive, with the rez code of the launcher on
        Japanese Windows: unpack it into its temporary game folder, pack that folder again."""
        published = self.publish({"game/表/ツール.dat": b"tool", "game/表/アイテム.dat": b"item",
                                  "game/表/ソ/能十予.dat": b"deep", "game/十予.bik": b"loose"})
        unpack_cabinet(os.path.join(published, "vt_full", "full.cab"), self.path("full"))
        windows = Vexrez(windows=True)
        cases = [
            ("表.rez", "表", {"表/ツール.DAT": b"tool", "表/アイテム.DAT": b"item",
                              "表/ソ/能十予.DAT": b"deep"}),
            ("game_file.rez", None, {"十予.BIK": b"loose"}),
        ]
        for archive, base, contents in cases:
            with self.subTest(archive):
                original = self.path("full", "game", archive)
                temp = self.path(f"temp-{base}", "game")
                os.makedirs(os.path.dirname(temp))
                windows("X", original, temp)
                packed = self.path(f"packed-{base}.rez")
                if base is None:
                    windows("C", packed, temp + "/")
                else:
                    windows("C", packed, os.path.join(temp, base), "--under-folder-name")
                self.assertEqual(self.listing(original), contents)
                self.assertEqual(self.listing(packed), contents)

    def listing(self, archive):
        """The archive's contents as the launcher on Japanese Windows unpacks them."""
        target = tempfile.mkdtemp(dir=self.folder)
        Vexrez(windows=True)("X", archive, target)
        return read_tree(target, lambda path: path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
