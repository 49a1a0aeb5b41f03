"""A first installation that a player stops, that a short disk stops or that the network stops,
then started again: the launcher must still connect and install, and a stopped package download
must go on from the bytes it already has (the host's log shows the Range request and fewer bytes
served than the package).

Real processes as in launcher_e2e_test.py: vexlaunch.exe under Wine against nginx on loopback,
the player's answers given with key presses on the real message boxes. Run by ctest (win64)
inside tools/lib/wine-session.sh, a virtual display and tools/lib/private-network.sh (whose
mount table of its own lets the short-disk case mount a small disk).
"""
import os
import shutil
import subprocess
import sys
import time
import unittest

SOURCE = os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lib"))

import installed_game  # noqa: E402
import launcher_session as session  # noqa: E402
from download_host import DownloadHost  # noqa: E402
from sample_game import filler, launcher_config, publish_sample_game  # noqa: E402

BUILD = session.Build(os.environ.get("VEX_BUILD_DIR", os.getcwd()))
WORK = os.path.join(BUILD.folder, "e2e-interrupted")
HOST = "127.0.0.164"
PATCH = "/vantorel/patch"
FULL = f"{PATCH}/vt_full/full.cab"
LOBBY = "lobby.vantorel.test"
# A package of a few megabytes that does not compress: long enough to be stopped on its way, and
# over the megabyte from which the launcher measures the disk.
BIG = {"bin/assets.pak": filler(911, 3_000_000)}
RATE = 600_000  # bytes a second for full.cab
# A drive letter for the small disk; the prefix maps its drives in dosdevices.
SMALL_DRIVE = "k:"
# The captions of the question whether to stop a download, of the disk space question (the
# game's name) and of the error report.
STOP_QUESTION_TITLE, DISK_QUESTION_TITLE, REPORT_TITLE = "Message", "vt", "Vantorel"


def say(text):
    print(text, file=sys.stderr, flush=True)


class InterruptedInstallationTest(unittest.TestCase):
    def setUp(self):
        self.name = self.id().rsplit(".", 1)[-1]
        self.root = os.path.join(WORK, self.name)
        shutil.rmtree(self.root, ignore_errors=True)
        self.host_root = os.path.join(self.root, "host")
        self.config = launcher_config(201, HOST)
        self.game = os.path.join(self.root, "game")
        self.windows_game = "Z:" + self.game.replace("/", "\\")
        self.run = None
        self.cleanups = []

    def tearDown(self):
        if self.run is not None:
            self.run.kill()
        for cleanup in reversed(self.cleanups):
            cleanup()

    # -- helpers ---------------------------------------------------------------------------------

    def publish(self):
        self.source = publish_sample_game(self.root, self.host_root, 1, self.config, BUILD,
                                          output=subprocess.DEVNULL, extra=BIG)
        self.package = os.path.join(self.host_root, *FULL.strip("/").split("/"))
        self.package_size = os.path.getsize(self.package)

    def prepare(self):
        session.prepare_game_folder(BUILD, self.game, self.config,
                                    extra=[(BUILD.stub_game, "RazuRa.vte")])

    def host(self):
        return DownloadHost(HOST, self.host_root, os.path.join(self.root, "nginx"),
                            slow={FULL: RATE})

    def start(self):
        self.run = session.LauncherRun(BUILD, self.game)
        self.window = self.run.window()
        self.assertIsNotNone(self.window, "the launcher window did not appear")

    def log(self):
        return self.run.log() if self.run is not None else ""

    def wait_for_part_of_the_package(self, temp, earlier_runs):
        """Waits until half of the package lies on disk, wherever the launcher keeps it (the
        game folder or its temporary folder): the package download is under way."""
        def biggest():
            folders = [self.game] + [os.path.join(temp, run)
                                     for run in session.run_folders(temp) - earlier_runs]
            sizes = [0]
            for folder in folders:
                for base, _, files in os.walk(folder):
                    sizes += [os.path.getsize(os.path.join(base, name)) for name in files
                              if name not in installed_game.LAUNCHER_FILES]
            return max(sizes)
        self.assertTrue(session.wait_until(lambda: biggest() >= self.package_size // 2, 30),
                        "the package download did not get under way:\n" + self.log())

    def assert_launcher_files_whole(self, after):
        with open(BUILD.catalogue, "rb") as f:
            expected = {"launcher.gli": self.config, "lcmsg.gli": f.read()}
        problems = installed_game.launcher_file_problems(self.game, expected)
        self.assertEqual(problems, [], f"the launcher's files after {after}:\n" + self.log())

    def run_to_the_end(self, limit=60):
        """Starts the launcher again and lets it run; it must install without a question."""
        self.start()
        deadline = time.monotonic() + limit
        while self.run.running() and time.monotonic() < deadline:
            # A second between looks for dialogs, cut short by the run's end.
            self.run.wait(1)
            boxes = session.dialogs(BUILD) if self.run.running() else []
            self.assertEqual(boxes, [], "the second start stopped at a dialog:\n" + self.log())
        self.assertFalse(self.run.running(), "the second start did not end:\n" + self.log())

    def assert_installed(self):
        started = session.recorded_command_line(self.game)
        self.assertEqual(started, session.game_command_line(self.windows_game, LOBBY),
                         "the game did not start:\n" + self.log())
        published_document = os.path.join(self.host_root, "vantorel", "patch", "vt_patch",
                                          "gvi.dat")
        problems = installed_game.differences(self.game, self.source, published_document,
                                              BUILD.vexrez, also_allowed={"command_line.txt"})
        self.assertEqual(problems, [], "the game folder is not the published version")

    def package_transfers(self, host, after=0):
        return [t for t in host.transfers()[after:] if t.path == FULL]

    # -- cases -------------------------------------------------------------------------------------

    def test_a_first_installation_cancelled_during_the_package_download_resumes_at_the_next_start(self):
        self.publish()
        self.prepare()
        temp = session.windows_temp_folder()
        earlier_runs = session.run_folders(temp)
        with self.host() as host:
            self.start()
            self.wait_for_part_of_the_package(temp, earlier_runs)
            # Esc is the window's Cancel; the download asks whether to stop, and Yes stops it.
            session.press_key("Escape", self.window)
            self.assertTrue(session.answer_dialog(STOP_QUESTION_TITLE, "y"),
                            "no question whether to stop:\n" + self.log())
            self.assertIsNotNone(self.run.wait(20), "the cancelled run did not end:\n" + self.log())
            self.assert_launcher_files_whole("the cancelled run")
            # nginx logs an answer when it ends, and it may see the cut download's connection
            # close only after the launcher has gone: the second start's answers are those
            # logged after that one (the whole package asked for without a range).
            self.assertTrue(session.wait_until(lambda: any(
                not t.asked_range for t in self.package_transfers(host)), 10),
                "the host never logged the cancelled download of the package")
            first = len(host.transfers())
            self.run_to_the_end()
            resumed = self.package_transfers(host, first)
        self.assert_installed()
        say(f"package {self.package_size} bytes; the second start's answers for it: {resumed}")
        ranged = [t for t in resumed if t.status == 206 and t.asked_range.startswith("bytes=")
                  and not t.asked_range.startswith("bytes=0-")]
        self.assertTrue(ranged, f"no download of the package went on from its bytes: {resumed}")
        served = sum(t.body_bytes for t in resumed)
        self.assertLess(served, self.package_size,
                        f"the second start took the whole package again: {resumed}")

    def test_a_network_failure_during_the_package_download_leaves_a_launcher_that_installs(self):
        self.publish()
        self.prepare()
        temp = session.windows_temp_folder()
        earlier_runs = session.run_folders(temp)
        host = self.host()
        host.start()
        self.cleanups.append(host.stop)
        self.start()
        self.wait_for_part_of_the_package(temp, earlier_runs)
        # The host goes away mid-transfer: every further attempt is refused.
        host.stop()
        self.assertTrue(session.wait_until(lambda: any(
            title == REPORT_TITLE for title, _ in session.dialogs(BUILD)), 60, step=0.5),
            "no error report after the network failure:\n" + self.log())
        session.answer_dialog(REPORT_TITLE, "Return")
        self.assertIsNotNone(self.run.wait(20), "the failed run did not end:\n" + self.log())
        self.assert_launcher_files_whole("the network failure")
        host.start()
        self.run_to_the_end()
        host.stop()
        self.assert_installed()

    def test_no_at_the_disk_question_leaves_a_launcher_that_installs_at_the_next_start(self):
        if os.environ.get("VEX_PRIVATE_MOUNTS") != "1":
            self.skipTest("needs the mount table of tools/lib/private-network.sh")
        self.publish()
        self.mount_small_disk()
        self.prepare()
        with self.host():
            self.start()
            self.assertTrue(session.answer_dialog(DISK_QUESTION_TITLE, "n"),
                            "no question about the disk space:\n" + self.log())
            self.assertIsNotNone(self.run.wait(20), "the declined run did not end:\n" + self.log())
            self.assert_launcher_files_whole("No at the disk question")
            # The player makes room and starts the launcher again.
            subprocess.run(["mount", "-o", "remount,size=64m", self.disk], check=True)
            self.run_to_the_end()
        self.assert_installed()

    def mount_small_disk(self):
        """The game folder on drive K:, a disk that holds the launcher and about one and a half
        packages: less than the three packages the launcher asks for."""
        self.disk = os.path.join(self.root, "small-disk")
        os.makedirs(self.disk)
        launcher = sum(os.path.getsize(f) for f in (BUILD.launcher, BUILD.catalogue,
                                                    BUILD.stub_game))
        size = launcher + self.package_size * 3 // 2
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "vex-small-disk",
                        self.disk], check=True)
        self.cleanups.append(lambda: subprocess.run(["umount", "-l", self.disk]))
        drive = os.path.join(os.environ["WINEPREFIX"], "dosdevices", SMALL_DRIVE)
        self.assertFalse(os.path.lexists(drive), f"{drive} is taken")
        os.symlink(self.disk, drive)
        self.cleanups.append(lambda: os.remove(drive))
        self.game = os.path.join(self.disk, "game")
        self.windows_game = SMALL_DRIVE.upper() + "\\game"


if __name__ == "__main__":
    unittest.main(verbosity=2)
