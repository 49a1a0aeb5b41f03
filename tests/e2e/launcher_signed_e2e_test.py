"""Signed releases end to end: the keyed vexlaunch.exe (it carries the public half of the build's
test key, build/<cfg>/test-keys/publisher.pem) against trees that tools/publish_game.py signs
with that key, on nginx on loopback, under Wine.

- Whatever of a release differs from what the publisher signed, or is not signed, or is older
  than a release the player took, or has expired, is refused with the error report's code
  0x0013: the game folder stays as it was, byte for byte, nothing is started, and launcher.cab
  never reaches the game folder.
- The launcher without the keys (vexlaunch-unkeyed.exe) installs and updates from a signed tree
  and from an unsigned one as before, and never asks for a manifest.
- A plain file cut short and an archive deleted by hand are fetched again at the next start, and
  nothing else is.
- A keyed launcher that meets a folder the unkeyed one installed checks every file it keeps by
  hash, once: a file planted with the size of the game's own is fetched again.

Run by ctest (win64) like launcher_e2e_test.py: inside tools/lib/wine-session.sh, a virtual
display and the private network namespace, with VEX_BUILD_DIR and VEX_SOURCE_DIR set.
"""
import os
import shutil
import subprocess
import sys
import time
import unittest
from dataclasses import dataclass, field
from typing import Callable, Optional

SOURCE = os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lib"))

import installed_game  # noqa: E402
import launcher_session as session  # noqa: E402
from download_host import DownloadHost  # noqa: E402
from objects import object_of  # noqa: E402
from sample_game import files_of_version, launcher_config, publish_sample_game  # noqa: E402

BUILD = session.Build(os.environ.get("VEX_BUILD_DIR", os.getcwd()))
WORK = os.path.join(BUILD.folder, "e2e-signed")
ARTEFACTS = os.path.join(BUILD.folder, "e2e-artefacts")
HOST = "127.0.0.165"
PATCH = "/vantorel/patch"
LOBBY = "lobby.vantorel.test"
REFUSED_CODE = "ERROR CODE: 0x0013"
REFUSED_LOG = "[ERROR] Release >> Refused"
UNKEYED_LOG = "Release >> Unkeyed launcher, releases not checked"
ENDED = "(the launcher ended)"
# A cabinet new in version 2 and big enough that a change in its middle hits compressed data.
UPDATE_CABINET = "vt_patch/game/Music/theme.wav.cab"


def say(text):
    print(text, file=sys.stderr, flush=True)


def change_byte(path, offset=None):
    """Changes one byte of the file (its lowest bit), in its middle unless `offset` is given."""
    with open(path, "r+b") as f:
        data = f.read()
        at = len(data) // 2 if offset is None else offset
        f.seek(at)
        f.write(bytes([data[at] ^ 1]))


def change_byte_after(path, text, step):
    """Changes the byte `step` bytes into the first `text` of the file."""
    with open(path, "rb") as f:
        at = f.read().index(text)
    change_byte(path, at + step)


def change_manifest_hash(path):
    """Changes one hex digit of the first file hash of a manifest into another hex digit, so that
    the manifest stays well formed and only its signature no longer fits."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = data.index(b"\ndownload ") + len(b"\ndownload ")
    data[at] = ord("1") if data[at] == ord("0") else ord("0")
    with open(path, "wb") as f:
        f.write(data)


def truncate_to_half(path):
    with open(path, "r+b") as f:
        f.truncate(os.path.getsize(path) // 2)


@dataclass
class RefusalCase:
    name: str
    # "install" (a folder with only the launcher), "update" (version 1 installed, 2 published)
    # or "self-update" (the host's launcher VERSION differs).
    scenario: str
    # What is done to the published tree before the run (given the test and the host root).
    tamper: Callable = lambda test: None
    # publish_sample_game's signing of the release the case starts from.
    publish: dict = field(default_factory=dict)
    # The reason launcher.log must give after "Refused <what>: ", where the design fixes it.
    why: Optional[str] = None


CASES = [
    RefusalCase("launcher.gli changed", "install",
                lambda t: change_byte_after(t.served("launcher.gli"), b"vantorel.test", 3),
                why="hash differs"),
    RefusalCase("launcher.cab changed", "self-update",
                lambda t: change_byte(t.served("launcher.cab")), why="hash differs"),
    RefusalCase("gvi.dat changed", "update",
                lambda t: change_byte_after(t.served("vt_patch/gvi.dat"), b"CURR=2", 5),
                why="hash differs"),
    RefusalCase("full.cab changed", "install",
                lambda t: change_byte(t.served("vt_full/full.cab")), why="hash differs"),
    RefusalCase("update cabinet changed", "update",
                lambda t: change_byte(t.served(UPDATE_CABINET)), why="hash differs"),
    RefusalCase("game manifest changed", "update",
                lambda t: change_manifest_hash(t.published("vt_patch/game.manifest")),
                why="bad signature"),
    RefusalCase("launcher manifest changed", "install",
                lambda t: change_manifest_hash(t.published("launcher.manifest")),
                why="bad signature"),
    RefusalCase("signed with another key", "install",
                publish={"signing_key": BUILD.other_key}, why="bad signature"),
    RefusalCase("no game manifest", "update",
                lambda t: os.remove(t.published("vt_patch/game.manifest"))),
    RefusalCase("no manifest at all", "install", publish={"signing_key": None}),
    RefusalCase("update cabinet cut short", "update",
                lambda t: truncate_to_half(t.served(UPDATE_CABINET)), why="size differs"),
    RefusalCase("expired release", "install",
                publish={"expires_at": int(time.time()) - 3600}, why="expired"),
]


class SignedReleaseTest(unittest.TestCase):
    def setUp(self):
        self.name = self.id().rsplit(".", 1)[-1]
        self.run = None

    def tearDown(self):
        if self.run is not None:
            self.run.kill()

    def begin(self, name):
        """A fresh host and game folder below WORK/<test>/<name>."""
        self.root = os.path.join(WORK, self.name, name.replace(" ", "-"))
        shutil.rmtree(self.root, ignore_errors=True)
        self.host_root = os.path.join(self.root, "host")
        self.game = os.path.join(self.root, "game")
        self.config = launcher_config(201, HOST)

    # -- helpers ---------------------------------------------------------------------------------

    def published(self, relative):
        return os.path.join(self.host_root, *PATCH.strip("/").split("/"), *relative.split("/"))

    def served(self, relative):
        """What a keyed launcher fetches for the layout's file `relative`: its object."""
        served = object_of(self.published(""), "vt", relative)
        self.assertIsNotNone(served, f"no manifest lists {relative}")
        return served

    def publish(self, version, config=None, **options):
        options.setdefault("output", subprocess.DEVNULL)
        self.source = publish_sample_game(self.root, self.host_root, version,
                                          config or self.config, BUILD, **options)

    def install_by_hand(self):
        """The folder as a keyed launcher's installation of the published version leaves it."""
        subprocess.run(["gcab", "-x", "-C", self.game, self.published("vt_full/full.cab")],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy2(self.published("vt_patch/game.manifest"), self.game)

    def host(self):
        return DownloadHost(HOST, self.host_root, os.path.join(self.root, "nginx"))

    def start(self):
        self.run = session.LauncherRun(BUILD, self.game)

    def log(self):
        return self.run.log() if self.run is not None else ""

    def run_to_the_game(self):
        """A run that must end with the game's start; the record of the start is removed."""
        self.start()
        self.assertEqual(self.run.wait(90), 1, "the run did not end well:\n" + self.log())
        started = session.recorded_command_line(self.game)
        self.assertEqual(started, session.game_command_line(session.windows_path(self.game),
                                                            LOBBY),
                         "the game did not start:\n" + self.log())
        os.remove(os.path.join(self.game, "command_line.txt"))

    def assert_game_is_published_version(self, manifest=installed_game.PUBLISHED):
        problems = installed_game.differences(self.game, self.source,
                                              self.published("vt_patch/gvi.dat"), BUILD.vexrez,
                                              manifest=manifest)
        self.assertEqual(problems, [], "the game folder is not the published version:\n" +
                         self.log())

    # -- the scenarios a refusal case starts from ------------------------------------------------

    def prepare(self, case):
        if case.scenario == "install":
            self.publish(1, **case.publish)
            session.prepare_game_folder(BUILD, self.game, self.config)
            return
        self.publish(1)
        session.prepare_game_folder(BUILD, self.game, self.config,
                                    extra=[(BUILD.stub_game, "RazuRa.vte")])
        self.install_by_hand()
        if case.scenario == "update":
            self.publish(2, **case.publish)
        else:
            self.publish(1, launcher_config(202, HOST), **case.publish,
                         launcher_package=[BUILD.launcher, BUILD.catalogue])

    def replay_older_release(self):
        """Release 1 is installed, release 2 updates it; put_back_older_release then serves
        release 1 again, whole and well signed."""
        self.publish(1)
        self.older_release = os.path.join(self.root, "host-release-1")
        shutil.copytree(self.host_root, self.older_release, symlinks=True)
        session.prepare_game_folder(BUILD, self.game, self.config)
        with self.host():
            self.run_to_the_game()
            self.publish(2)
            self.run_to_the_game()
        self.assert_game_is_published_version()

    def put_back_older_release(self):
        shutil.rmtree(self.host_root)
        shutil.copytree(self.older_release, self.host_root, symlinks=True)

    # -- cases -----------------------------------------------------------------------------------

    def test_a_release_that_is_not_the_publishers_is_refused_and_changes_nothing(self):
        for case in CASES:
            with self.subTest(case.name):
                say(f"case: {case.name}")
                try:
                    self.check_refusal(case)
                finally:
                    # A run left with its report open would show it to the next case.
                    if self.run is not None:
                        self.run.kill()
                        self.run = None

    def test_an_older_release_replayed_starts_the_installed_one(self):
        """Release 1 is served again, whole and well signed, after release 2 was installed (a
        cache's older roots): the launcher keeps itself and the game as they are, says why in
        its log, and starts the game, with no error."""
        self.begin("older release replayed")
        self.replay_older_release()
        self.put_back_older_release()
        before = installed_game.files_below(self.game)
        with self.host():
            self.run_to_the_game()
        log = self.log()
        self.assertNotIn(REFUSED_LOG, log)
        for root in ("launcher.manifest", "game.manifest"):
            self.assertRegex(log, rf"Release >> Older {root} \(sequence 1, accepted 2\): the "
                                  rf"installed release stays\r?\n")
        self.assertEqual(installed_game.folder_changes(before, installed_game.files_below(self.game)),
                         [], "the game folder changed:\n" + log)

    def check_refusal(self, case):
        self.begin(case.name)
        self.prepare(case)
        case.tamper(self)
        before = installed_game.files_below(self.game)
        with self.host():
            self.start()
            shown = self.wait_for_report_watching_the_package()
            self.assertIsNotNone(shown, "no error report:\n" + self.log())
            self.assertNotEqual(shown, ENDED, "the launcher ended without an error report:\n" +
                                self.log())
            session.screenshot(None, os.path.join(
                ARTEFACTS, f"refused-{case.name.replace(' ', '-')}.png"))
            self.assertTrue(shown.endswith(REFUSED_CODE), shown)
            session.press_key("Return")
            self.assertIsNotNone(self.run.wait(20), "the report did not close")
        log = self.log()
        self.assertFalse(os.path.exists(os.path.join(self.game, "command_line.txt")),
                         "the game or the updater was started:\n" + log)
        self.assertFalse(self.launcher_cab_seen, "launcher.cab reached the game folder")
        changes = installed_game.folder_changes(before, installed_game.files_below(self.game))
        self.assertEqual(changes, [], "the game folder changed:\n" + log)
        self.assertIn(REFUSED_LOG, log)
        if case.why is not None:
            self.assertRegex(log, rf"Release >> Refused [^\r\n]*: {case.why}\r?\n")

    def wait_for_report_watching_the_package(self, timeout=60):
        """The error report's detail text (None when none shows, ENDED when the launcher ended
        without one); meanwhile, whether launcher.cab ever lay in the game folder."""
        self.launcher_cab_seen = False
        package = os.path.join(self.game, "launcher.cab")

        def probe():
            self.launcher_cab_seen |= os.path.exists(package)
            shown = session.error_report_detail(BUILD)
            return ENDED if shown is None and not self.run.running() else shown
        return session.wait_for(probe, timeout, step=0.05)

    def test_the_unkeyed_launcher_works_as_before_on_a_signed_and_on_an_unsigned_tree(self):
        for signed in (True, False):
            name = "signed tree" if signed else "unsigned tree"
            with self.subTest(name):
                self.begin(name)
                signing = {} if signed else {"signing_key": None}
                self.publish(1, **signing)
                session.prepare_game_folder(BUILD, self.game, self.config,
                                            launcher=BUILD.unkeyed_launcher)
                with self.host() as host:
                    self.run_to_the_game()
                    self.assertIn(UNKEYED_LOG, self.log())
                    self.assert_game_is_published_version(manifest=None)
                    self.publish(2, **signing)
                    self.run_to_the_game()
                    self.assertIn(UNKEYED_LOG, self.log())
                    self.assert_game_is_published_version(manifest=None)
                    asked = [t.path for t in host.transfers()]
                self.assertEqual([path for path in asked if path.endswith(".manifest")], [],
                                 "the unkeyed launcher asked for a manifest")
                self.assertNotIn(REFUSED_LOG, self.log())
                self.run = None

    def test_a_file_cut_short_and_an_archive_deleted_are_fetched_again_and_nothing_else(self):
        self.begin("repair")
        self.publish(1)
        session.prepare_game_folder(BUILD, self.game, self.config)
        with self.host() as host:
            self.run_to_the_game()
            self.assert_game_is_published_version()
            truncate_to_half(os.path.join(self.game, "bin", "engine.dll"))
            os.remove(os.path.join(self.game, "game", "Sound.rez"))
            first = len(host.transfers())
            self.run_to_the_game()
            fetched = {t.path for t in host.transfers()[first:]}
        self.assert_game_is_published_version()
        self.assertEqual(fetched, {f"{PATCH}/{path}" for path in (
            "launcher.gli", "launcher.manifest", "vt_patch/game.manifest", "vt_patch/gvi.dat",
            "vt_patch/bin/engine.dll.cab", "vt_patch/game/Sound/bell.wav.cab",
            "vt_patch/game/Sound/old.wav.cab")}, self.log())

    def test_a_keyed_launcher_meeting_an_unkeyed_installation_replaces_what_was_planted(self):
        # What another program put in place while the folder was unkeyed: bytes of the same size
        # in a plain file and in an archive member, where only their hashes tell.
        planted = {"bin/engine.dll", "game/Sound/bell.wav"}
        bell = files_of_version(1)["game/Sound/bell.wav"]
        for version in (1, 2):
            name = "same version" if version == 1 else "new version"
            with self.subTest(name):
                self.begin(name)
                self.publish(1)
                session.prepare_game_folder(BUILD, self.game, self.config,
                                            launcher=BUILD.unkeyed_launcher)
                with self.host() as host:
                    self.run_to_the_game()
                    change_byte(os.path.join(self.game, "bin", "engine.dll"))
                    change_byte_after(os.path.join(self.game, "game", "Sound.rez"),
                                      bell[30_000:30_064], 7)
                    if version == 2:
                        self.publish(2)
                    shutil.copy2(BUILD.launcher, os.path.join(self.game, "vexlaunch.exe"))
                    first = len(host.transfers())
                    self.run_to_the_game()
                    fetched = {t.path for t in host.transfers()[first:]}
                self.assert_game_is_published_version()
                for relative in planted:
                    self.assertIn(f"{PATCH}/vt_patch/{relative}.cab", fetched, self.log())
                    damaged = "Release >> Damaged " + relative.replace("/", "\\")
                    self.assertIn(damaged, self.log())
                self.run = None


if __name__ == "__main__":
    unittest.main(verbosity=2)
