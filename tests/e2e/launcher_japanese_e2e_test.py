"""A Japanese game end to end: file and archive names whose characters have "\\" (ソ 表 能 十 予) or
a lower-case letter (ツ テ) as their second byte in code page 932, published with
tools/publish_game.py on nginx and installed, then updated, by vexlaunch.exe under Wine with the
Japanese ANSI code page. The archives the update packs must hold the names of the published ones,
and the signed manifest names the files in the very bytes the launcher compares.

Run by ctest (win64) like launcher_e2e_test.py, whose helpers it shares.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from launcher_e2e_test import BUILD, HOST, PATCH, WORK, files_below, session  # noqa: E402
from download_host import DownloadHost  # noqa: E402
from sample_game import PUBLISH_GAME, launcher_config  # noqa: E402

JAPANESE = "ja_JP.UTF-8"
CODE_PAGE = "cp932"


def game_of_version(version):
    """{"/"-separated name: bytes} of the game's files in version 1 or 2."""
    files = {
        "data/ソフト.txt": f"ソフト v{version}".encode(CODE_PAGE),
        "game/表/ツール.dat": f"tool v{version}".encode(),
        "game/表/アイテム.dat": b"item",
        "game/表/ソ/能十予.dat": b"deep",
        "game/Maps/town.dat": b"town",
        "game/十予.bik": b"loose",
    }
    if version == 2:
        files["game/表/予.dat"] = b"new"
    return files


def archive_names(archive):
    """{name in the archive, "/"-separated: bytes}, unpacked by the host vexrez in code page 932."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([BUILD.vexrez, "X", archive, folder, "--code-page", "932"], check=True,
                       stdout=subprocess.DEVNULL)
        found = {}
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    found[os.fsencode(os.path.relpath(path, folder)).decode(CODE_PAGE)] = f.read()
        return found


class LauncherJapaneseEndToEndTest(unittest.TestCase):
    def setUp(self):
        self.root = os.path.join(WORK, "japanese")
        shutil.rmtree(self.root, ignore_errors=True)
        self.host_root = os.path.join(self.root, "host")
        self.game = os.path.join(self.root, "game")
        self.config = launcher_config(201, HOST)
        self.run = None

    def tearDown(self):
        if self.run is not None:
            self.run.kill()

    def host(self):
        # nginx's own files in this test's folder, not beside other tests' (shards run side by side).
        return DownloadHost(HOST, self.host_root, os.path.join(self.root, "nginx"))

    def publish(self, version):
        source = os.path.join(self.root, f"source{version}")
        for name, data in game_of_version(version).items():
            path = os.path.join(source, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        shutil.copy2(BUILD.stub_game, os.path.join(source, "Vantorel.exe"))
        config = os.path.join(self.root, "launcher.gli")
        with open(config, "wb") as f:
            f.write(self.config)
        subprocess.run([sys.executable, PUBLISH_GAME, source, self.host_root,
                        "--launcher-gli", config, "--lcmsg", BUILD.catalogue,
                        "--version", str(version), "--vexrez", BUILD.vexrez,
                        "--signing-key", BUILD.signing_key],
                       check=True, stdout=subprocess.DEVNULL)
        # The published archives, as full.cab holds them (its names read in code page 932).
        full = os.path.join(self.root, f"full{version}")
        subprocess.run(["cabextract", "-q", "-e", CODE_PAGE, "-d", full,
                        os.path.join(self.host_root, *PATCH.strip("/").split("/"), "vt_full",
                                     "full.cab")], check=True)
        return full

    def start_and_finish(self):
        """One run of the launcher on Japanese Windows, until it has started the game and the
        game has recorded its start (the game runs on after the launcher has ended, writing in
        the game folder)."""
        record = os.path.join(self.game, "command_line.txt")
        if os.path.exists(record):
            os.remove(record)
        self.run = session.LauncherRun(BUILD, self.game, locale=JAPANESE)
        self.assertIsNotNone(self.run.window(), "the launcher window did not appear")
        self.assertEqual(self.run.wait(60), 1, self.run.log())
        self.assertIsNotNone(session.recorded_command_line(self.game), "the game did not start")
        self.run = None

    def assert_game_holds(self, version, full):
        installed = files_below(self.game)
        for name, data in game_of_version(version).items():
            if not name.startswith("game/"):
                self.assertEqual(installed.get(os.path.join(*name.split("/"))), data, name)
        for archive in ("表.rez", "Maps.rez", "game_file.rez"):
            with self.subTest(archive):
                self.assertEqual(archive_names(os.path.join(self.game, "game", archive)),
                                 archive_names(os.path.join(full, "game", archive)))

    def test_a_japanese_game_installs_and_updates_and_keeps_its_names(self):
        full = self.publish(1)
        session.prepare_game_folder(BUILD, self.game, self.config)
        with self.host():
            self.start_and_finish()
        self.assert_game_holds(1, full)
        self.assertEqual(archive_names(os.path.join(full, "game", "表.rez")), {
            "表/ツール.DAT": b"tool v1", "表/アイテム.DAT": b"item", "表/ソ/能十予.DAT": b"deep"})

        full = self.publish(2)
        with self.host() as host:
            self.start_and_finish()
            fetched = sorted(line.split()[1] for line, _, status in host.requests()
                             if "/vt_patch/" in line and not line.endswith(
                                 ("gvi.dat HTTP/1.0", "game.manifest HTTP/1.0")))
        # nginx writes the bytes of a code page 932 name as \\xHH.
        self.assertEqual(len(fetched), 3, fetched)  # ソフト.txt, ツール.dat and the new 予.dat
        self.assert_game_holds(2, full)
        self.assertEqual(archive_names(os.path.join(self.game, "game", "表.rez")), {
            "表/ツール.DAT": b"tool v2", "表/アイテム.DAT": b"item", "表/ソ/能十予.DAT": b"deep",
            "表/予.DAT": b"new"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
