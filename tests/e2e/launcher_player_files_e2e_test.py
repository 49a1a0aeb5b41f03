"""What the player keeps in the game folder survives whatever the launcher does to the game: a
full installation forced by a gvi.dat that does not parse or by a raised FULLUPDATE, and the
repair of a keyed installation whose gvi.dat is damaged. And a launcher killed at any step
leaves a log that tells how far it came.

Run by ctest (win64) like launcher_e2e_test.py, whose sample game and helpers it uses.
"""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from launcher_e2e_test import (  # noqa: E402
    BUILD, HOST, PATCH, LauncherScenario, split_manifests)
import launcher_session as session  # noqa: E402
from sample_game import launcher_config  # noqa: E402

# The player's own files, where players keep them (the sample game has bin/, data/ and game/).
PLAYER_FILES = {
    "my_notes.txt": b"at the top of the game folder",
    "data/my_settings.txt": b"in a folder of the game's",
    "Screenshots/shot0001.bmp": b"BM in a folder of the player's",
    "Replays/r1.rep": b"a replay",
    "Replays/Vantorel.exe": b"named like the game's program, in a folder the game does not use",
    "Backup/data/readme.txt": b"named like a game file, in a folder the game does not use",
}
NOT_A_DOCUMENT = b"[GAME_VERSION]\r\nCOUNT=1\r\nCURR=1"  # cut short: no line end


class PlayerFilesTest(LauncherScenario):
    def write(self, relative, data):
        path = os.path.join(self.game, *relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def read(self, relative):
        with open(os.path.join(self.game, *relative.split("/")), "rb") as f:
            return f.read()

    def install_version_1_with_the_players_files(self, config):
        """Version 1 published and installed in a game folder of its own, the player's files
        added; its source folder."""
        shutil.rmtree(self.game, ignore_errors=True)
        source = self.publisher.publish(1, config)
        session.prepare_game_folder(BUILD, self.game, config)
        self.publisher.install_into(self.game)
        for relative, data in PLAYER_FILES.items():
            self.write(relative, data)
        return source

    def run_to_the_game(self, last_request):
        """One start that ends with the game started; the requests it made, no manifests.
        nginx logs an answer once it has sent it, which may be after the launcher is done with
        it: the requests are read once `last_request` (a path) is logged."""
        with self.publisher.host() as host:
            self.start_launcher()
            self.assertEqual(self.finish(), 1, self.run.log())
            self.assertTrue(session.wait_until(lambda: any(
                request.split()[1] == last_request for request in self.requested(host)), 10),
                f"the host never logged {last_request}\n{self.run.log()}")
            requests = self.requested(host)
        self.assertIsNotNone(self.recorded_command_line(), self.run.log())
        return split_manifests(requests)[1]

    def assert_the_players_files(self):
        for relative, data in PLAYER_FILES.items():
            self.assertEqual(self.read(relative), data, relative)

    def test_a_full_installation_keeps_the_players_files(self):
        config = launcher_config(201, HOST)
        triggers = (
            # Without the manifest a keyed installation leaves, the launcher has no record of
            # the game but the package: the same release is installed again.
            ("a gvi.dat that does not parse", 1, 1),
            # The publisher demands a full installation of version 2: version 1's files go,
            # as its gvi.dat names them.
            ("a raised FULLUPDATE", 2, 2),
        )
        for trigger, version, full_update in triggers:
            with self.subTest(trigger):
                self.install_version_1_with_the_players_files(config)
                if version == 1:
                    self.write("gvi.dat", NOT_A_DOCUMENT)
                    os.remove(os.path.join(self.game, "game.manifest"))
                source = self.publisher.publish(version, config, full_update=full_update)

                requests = self.run_to_the_game(f"{PATCH}/vt_full/full.cab")

                self.assertIn(f"GET {PATCH}/vt_full/full.cab HTTP/1.0", requests)
                self.assert_installed(source, self.publisher.published("vt_patch/gvi.dat"),
                                      kept=PLAYER_FILES)
                self.assert_the_players_files()
                log = self.run.log()
                for relative in ("my_notes.txt", "data\\my_settings.txt", "Screenshots\\",
                                 "Replays\\", "Backup\\"):
                    self.assertIn(f"InstallGame >> Kept {relative}\r\n", log)

    def test_a_keyed_installation_with_a_damaged_gvi_dat_is_repaired_not_reinstalled(self):
        config = launcher_config(201, HOST)
        source = self.install_version_1_with_the_players_files(config)
        self.write("gvi.dat", NOT_A_DOCUMENT)
        # One file changed in place, its size kept: only its content tells.
        readme = bytearray(self.read("data/readme.txt"))
        readme[0] ^= 0x20
        self.write("data/readme.txt", bytes(readme))

        requests = self.run_to_the_game(f"{PATCH}/vt_patch/data/readme.txt.cab")

        self.assertNotIn(f"GET {PATCH}/vt_full/full.cab HTTP/1.0", requests)
        fetched = sorted(r.split()[1][len(PATCH) + len("/vt_patch/"):] for r in requests
                         if "/vt_patch/" in r and not r.split()[1].endswith("gvi.dat"))
        self.assertEqual(fetched, ["data/readme.txt.cab"])
        self.assert_installed(source, self.publisher.published("vt_patch/gvi.dat"),
                              kept=PLAYER_FILES)
        self.assert_the_players_files()

    def test_a_killed_launcher_leaves_a_log_up_to_the_step_it_reached(self):
        """The log reaches the system as each line is written: a launcher killed the moment a
        step shows in it leaves that step in the file, ending in a whole line."""
        config = launcher_config(201, HOST)
        steps = (
            # (the step, the release the host serves, the file served slowly there)
            ("CheckLauncher >> Begin Thread", 1, "launcher.gli"),
            ("InstallGame >> Begin Thread", None, "vt_full/full.cab"),
            ("UpdateGame >> Update FileList Created", 2, "vt_patch/game/Music/theme.wav.cab"),
        )
        for step, version, slow_file in steps:
            with self.subTest(step):
                self.install_version_1_with_the_players_files(config)
                if version is None:
                    os.remove(os.path.join(self.game, "gvi.dat"))
                    os.remove(os.path.join(self.game, "game.manifest"))
                else:
                    self.publisher.publish(version, config)
                path = self.publisher.published(slow_file)
                slow = {f"{PATCH}/{slow_file}": max(1, os.path.getsize(path) // 20)}
                with self.publisher.host(slow=slow):
                    self.start_launcher()
                    reached = session.wait_until(lambda: step in self.run.log(), 60)
                    self.run.kill()
                self.assertTrue(reached, self.run.log())
                with open(os.path.join(self.game, "launcher.log"), "rb") as f:
                    log = f.read()
                self.assertIn(step.encode() + b"\r\n", log)
                self.assertTrue(log.endswith(b"\r\n"), log[-80:])


if __name__ == "__main__":
    unittest.main()
