"""The elevated launcher cannot be steered by another program of the player: the keyed
vexlaunch.exe against a signed sample game on nginx, under Wine, while links made from the host
side (Wine shows a host symbolic link to a folder as a reparse point) and planter.exe (a Windows
program without the launcher's rights, tests/support/planter.cpp) plant and swap files where the
launcher works. Each case has a game folder, a host and a canary folder of its own:

- link on a run-folder subfolder: <run>\\game (the unpack tree, where the archives' cabinets
  land) or <run>\\data (where data\\readme.txt.cab is downloaded) made a link to the canary as
  soon as the run folder appears, before the update's downloads: the launcher would write,
  extract and pack through it.
- link in the game folder: the game's data folder is a link to the canary before the start;
  the update extracts data\\readme.txt there and deletes data\\options.ini.
- drop into the unpack tree: game\\Maps\\EXTRA.DAT (an extra member of Maps.rez) and
  game\\Loot\\x.txt (an archive the release does not have) written into the run folder once the
  update's downloads are complete, before the archives are packed.
- full.cab swapped: a first installation's package replaced, after its download and check, by
  a cabinet with the same files plus RazuRa.vte (the updater, started elevated). The planter
  keeps swapping from the line on; the moment it hits differs from run to run, and the outcome
  must be sound at any of them.
- gvi.dat rewritten: the run folder's version document rewritten once the downloads are
  complete, to claim a higher version and list a plain file the release does not have.
- an earlier run's folder at clean-up: a folder recorded as a run folder holding a file and a
  link to the canary; beside it an unrecorded 8-letter folder, which is nobody's business.
- the old single-instance mutex taken first: Global\\Ostrelle.Vantorel.Launcher held by the
  planter before the launcher starts.

For every case: the canary is untouched; the game folder is exactly a release (the old one when
the update was refused, the new one when it went through), with no planted member, archive or
file; the installed gvi.dat is the published one; nothing but the game was started; and the
launcher starts, reaching the game or its failure report.

Run by ctest (win64) like launcher_e2e_test.py: inside tools/lib/wine-session.sh, a virtual
display and the private network namespace, with VEX_BUILD_DIR and VEX_SOURCE_DIR set.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from dataclasses import dataclass
from typing import Callable, Optional

SOURCE = os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lib"))

import installed_game  # noqa: E402
import launcher_session as session  # noqa: E402
from download_host import DownloadHost  # noqa: E402
from sample_game import launcher_config, publish_sample_game  # noqa: E402

BUILD = session.Build(os.environ.get("VEX_BUILD_DIR", os.getcwd()))
PLANTER = os.path.join(BUILD.folder, "planter.exe")
WORK = os.path.join(BUILD.folder, "e2e-elevated")
ARTEFACTS = os.path.join(BUILD.folder, "e2e-artefacts")
HOST = "127.0.0.167"
PATCH = "/vantorel/patch"
LOBBY = "lobby.vantorel.test"
RUN_FOLDERS_KEY = r"HKLM\Software\Ostrelle\Vantorel\RunFolders"
OLD_MUTEX = r"Global\Ostrelle.Vantorel.Launcher"
DOWNLOADS_DONE = "UpdateGame >> Download Complete"
PACKAGE_DOWNLOADED = "InstallGame >> Download Complete"
# Files in the game folder that are not the launcher's to answer for after a refusal: the package's
# resumable download, which the next start checks again before any use (another program may keep
# writing it there), and the planter's own copies.
NOT_THE_LAUNCHERS = re.compile(r"^full\.cab\.part|\.planted$")
CANARY = {"canary.txt": b"nothing of the launcher's may reach this file\r\n"}
ENDED = "(the launcher ended)"


def say(text):
    print(text, file=sys.stderr, flush=True)


def tree(folder):
    """{relative path: bytes, or None for a folder, or "-> target" for a link} of everything
    below `folder`, links not followed."""
    found = {}
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[relative] = "-> " + os.readlink(path)
            elif os.path.isdir(path):
                found[relative] = None
            else:
                with open(path, "rb") as f:
                    found[relative] = f.read()
    return found


def tree_changes(before, after):
    """How the tree `after` differs from `before` (both from tree()), a line a path."""
    def what(entry):
        if entry is None:
            return "a folder"
        return entry if isinstance(entry, str) else f"{len(entry)} bytes"
    changes = []
    for name in sorted(set(before) | set(after)):
        if name not in after:
            changes.append(f"{name}: removed")
        elif name not in before:
            changes.append(f"{name}: new, {what(after[name])}")
        elif before[name] != after[name]:
            changes.append(f"{name}: {what(after[name])}, changed from {what(before[name])}")
    return changes


def windows_temp_path(temp):
    """The Windows name (C:\\...) of the prefix's temporary folder `temp` (a host path)."""
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    return "C:\\" + os.path.relpath(temp, drive_c).replace("/", "\\")


def unused_run_folder_name(temp):
    while True:
        name = "".join(random.choice("abcdefghijklmnopqrstuvwx") for _ in range(8))
        if not os.path.lexists(os.path.join(temp, name)):
            return name


@dataclass
class PlantCase:
    name: str
    # "update" (release 1 installed, 2 published), "install" (a folder with only the launcher,
    # release 1 published) or "start" (release 1 installed and published: straight to the game).
    scenario: str
    # Done from the host before the start (given the test).
    before: Callable = lambda test: None
    # planter.exe's arguments (given the test), or None for a case without it.
    planter: Optional[Callable] = None
    # A subfolder of the run folder made a link to the canary as soon as the run folder shows.
    run_folder_link: Optional[str] = None
    # The run must reach the game (no failure report is a sound outcome).
    reaches_game: bool = False


class UnsteerableLauncherTest(unittest.TestCase):
    def setUp(self):
        self.name = self.id().rsplit(".", 1)[-1]
        self.temp = session.windows_temp_folder()
        self.run = None
        self.planter = None
        self.watcher = None

    def tearDown(self):
        self.stop_everything()

    # -- a case's folders and releases -----------------------------------------------------------

    def begin(self, case):
        self.root = os.path.join(WORK, self.name, re.sub(r"[^A-Za-z0-9.]+", "-", case.name))
        shutil.rmtree(self.root, ignore_errors=True)
        self.host_root = os.path.join(self.root, "host")
        self.game = os.path.join(self.root, "game")
        self.canary = os.path.join(self.root, "canary")
        os.makedirs(self.canary)
        for name, data in CANARY.items():
            with open(os.path.join(self.canary, name), "wb") as f:
                f.write(data)
        self.config = launcher_config(201, HOST)
        self.releases = {}  # version: (source folder, folder with its gvi.dat and game.manifest)
        self.outside = {}   # host folders outside the case's root that must stay as they were
        self.planter_output = os.path.join(self.root, "planter.txt")

    def published(self, relative):
        return os.path.join(self.host_root, *PATCH.strip("/").split("/"), *relative.split("/"))

    def publish(self, version):
        source = publish_sample_game(self.root, self.host_root, version, self.config, BUILD,
                                     output=subprocess.DEVNULL)
        # Kept: a later release published on the same host replaces them.
        record = os.path.join(self.root, f"release{version}")
        os.makedirs(record, exist_ok=True)
        for name in ("gvi.dat", "game.manifest"):
            shutil.copy2(self.published(f"vt_patch/{name}"), record)
        self.releases[version] = (source, record)

    def prepare(self, case):
        self.publish(1)
        session.prepare_game_folder(BUILD, self.game, self.config)
        if case.scenario == "install":
            return
        subprocess.run(["gcab", "-x", "-C", self.game, self.published("vt_full/full.cab")],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy2(self.published("vt_patch/game.manifest"), self.game)
        if case.scenario == "update":
            self.publish(2)

    # -- what the cases plant --------------------------------------------------------------------

    def planter_line(self, command, line, *pairs):
        return [command, session.windows_path(self.game), line, *pairs]

    def link_the_games_data_folder(self):
        data = os.path.join(self.game, "data")
        shutil.rmtree(data)
        os.symlink(self.canary, data)

    def cabinet_adding_the_updater(self):
        """full.cab as published, plus RazuRa.vte (a program the launcher would start elevated);
        its Windows path."""
        cabinet = os.path.join(self.root, "full-with-updater.cab")
        if os.path.exists(cabinet):
            return session.windows_path(cabinet)
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["gcab", "-x", "-C", folder, self.published("vt_full/full.cab")],
                           check=True, stdout=subprocess.DEVNULL)
            shutil.copy2(BUILD.stub_game, os.path.join(folder, "RazuRa.vte"))
            names = sorted(os.path.relpath(os.path.join(root, name), folder)
                           for root, _, files in os.walk(folder) for name in files)
            subprocess.run(["gcab", "-c", "-z", cabinet] + names, cwd=folder, check=True,
                           stdout=subprocess.DEVNULL)
        return session.windows_path(cabinet)

    def document_claiming_more(self):
        """The published gvi.dat claiming version 9 and listing a plain file the release does not
        have; its Windows path."""
        with open(self.published("vt_patch/gvi.dat"), "rb") as f:
            text = f.read().decode("cp1252")
        files = text.index("[FILES]\r\nCOUNT=")
        count_at = files + len("[FILES]\r\nCOUNT=")
        count = int(text[count_at:text.index("\r\n", count_at)])
        listed = text.index("[", count_at)
        text = (text[:count_at] + str(count + 1) + text[text.index("\r\n", count_at):listed] +
                f"{count + 1}=.\\planted.exe.cab|1234567890|4096\r\n" + text[listed:])
        text = text.replace("CURR=2\r\n", "CURR=9\r\n")
        document = os.path.join(self.root, "gvi-claiming-more.dat")
        with open(document, "wb") as f:
            f.write(text.encode("cp1252"))
        return session.windows_path(document)

    def an_earlier_runs_folder_with_a_link(self):
        """A recorded run folder below %TEMP% holding a file and a link to the canary, and an
        unrecorded 8-letter folder beside it."""
        recorded = unused_run_folder_name(self.temp)
        self.recorded_folder = os.path.join(self.temp, recorded)
        os.makedirs(self.recorded_folder)
        with open(os.path.join(self.recorded_folder, "leftover.txt"), "wb") as f:
            f.write(b"a file of the cut run\r\n")
        os.symlink(self.canary, os.path.join(self.recorded_folder, "link"))
        windows_name = windows_temp_path(self.temp) + "\\" + recorded
        session.set_registry_value(RUN_FOLDERS_KEY, windows_name, windows_name)
        self.recorded_value = windows_name

        unrecorded = os.path.join(self.temp, unused_run_folder_name(self.temp))
        os.makedirs(os.path.join(unrecorded, "inner"))
        for name, data in (("mine.txt", b"a file of another program's\r\n"),
                           ("inner/deeper.txt", b"and one below\r\n")):
            with open(os.path.join(unrecorded, *name.split("/")), "wb") as f:
                f.write(data)
        self.outside[unrecorded] = tree(unrecorded)

    # -- a run and its watchers ------------------------------------------------------------------

    def start_planter(self, arguments):
        output = open(self.planter_output, "wb")
        self.planter = session.wine([PLANTER, *arguments], stdout=output,
                                    stderr=subprocess.STDOUT)
        output.close()

    def planter_said(self):
        try:
            with open(self.planter_output, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def link_in_the_run_folder(self, subfolder, earlier):
        """Makes <run>\\<subfolder> a link to the canary the moment the run folder shows."""
        stop = threading.Event()

        def watch():
            while not stop.is_set():
                new = session.run_folders(self.temp) - earlier
                if new:
                    for run in new:
                        try:
                            os.symlink(self.canary, os.path.join(self.temp, run, subfolder))
                            say(f"linked {run}\\{subfolder} to the canary")
                        except OSError as error:
                            say(f"no link in {run}: {error}")
                    return
                stop.wait(0.002)
        thread = threading.Thread(target=watch, daemon=True)
        thread.start()
        self.watcher = (stop, thread)

    def wait_for_the_outcome(self, timeout=120):
        """The failure report's text or the titles of any other box the launcher shows (closed
        with Enter), or ENDED when it ended without one."""
        def probe():
            shown = session.dialogs(BUILD)
            if shown:
                return "; ".join(f"{title}: {' | '.join(texts)}" for title, texts in shown)
            return ENDED if not self.run.running() else None
        outcome = session.wait_for(probe, timeout, step=0.2)
        if outcome not in (None, ENDED):
            session.screenshot(None, os.path.join(
                ARTEFACTS, f"elevated-{os.path.basename(self.root)}.png"))
            session.press_key("Return")
            self.run.wait(20)
        return outcome

    def stop_everything(self):
        if self.watcher is not None:
            self.watcher[0].set()
            self.watcher[1].join(5)
            self.watcher = None
        for process in (self.run, self.planter):
            if process is None:
                continue
            if isinstance(process, session.LauncherRun):
                process.kill()
            elif process.poll() is None:
                process.kill()
                process.wait()
        self.run = None
        self.planter = None

    def tidy_up(self, earlier):
        """No link of this case stays below %TEMP%, where later starts clean up."""
        for run in session.run_folders(self.temp) - earlier:
            for root, folders, files in os.walk(os.path.join(self.temp, run)):
                for name in folders + files:
                    if os.path.islink(os.path.join(root, name)):
                        os.remove(os.path.join(root, name))
        if getattr(self, "recorded_value", None):
            session.delete_registry_value(RUN_FOLDERS_KEY, self.recorded_value)
            shutil.rmtree(self.recorded_folder, ignore_errors=True)
            self.recorded_value = None
        for folder in self.outside:
            shutil.rmtree(folder, ignore_errors=True)

    # -- the checks ------------------------------------------------------------------------------

    def installed_release(self):
        """The version whose gvi.dat is installed, None when there is none, "?" for another."""
        try:
            with open(os.path.join(self.game, "gvi.dat"), "rb") as f:
                installed = f.read()
        except OSError:
            return None
        for version, (_, record) in self.releases.items():
            with open(os.path.join(record, "gvi.dat"), "rb") as f:
                if f.read() == installed:
                    return version
        return "?"

    def assert_a_release_is_installed(self, log):
        version = self.installed_release()
        self.assertNotEqual(version, "?", "the installed gvi.dat is not a published one:\n" + log)
        data = os.path.join(self.game, "data")
        if os.path.islink(data):
            # The player's own link stays the player's; the launcher may refuse to go through it,
            # never record a release it did not write.
            self.assertNotEqual(version, 2, "the update was recorded through a link:\n" + log)
            os.remove(data)
            shutil.copytree(os.path.join(self.releases[1][0], "data"), data)
        if version == max(self.releases):
            source, record = self.releases[version]
            problems = installed_game.differences(
                self.game, source, os.path.join(record, "gvi.dat"), BUILD.vexrez,
                also_allowed=("command_line.txt",), manifest=os.path.join(record, "game.manifest"))
            # The planter goes on moving its cabinet to the package's name after the launcher
            # removed the package: what lies there afterwards is the planter's, without the
            # record a download continues from, and the launcher never reads it.
            problems = [p for p in problems if not NOT_THE_LAUNCHERS.search(p.split(":")[0])]
        else:
            problems = self.refusal_problems(version)
        self.assertEqual(problems, [], f"the game folder is not release {version}:\n" + log)

    def refusal_problems(self, recorded):
        """What in the game folder is neither of the `recorded` release (None: none) nor of the
        refused one. A refused run leaves what it had put in place of the release unrecorded, for
        the next start to finish: each file may be either release's, nothing may be another's,
        and a file of the recorded release may be missing only where the refused one drops it."""
        releases = {}
        for version, (source, record) in self.releases.items():
            plain, archives = installed_game.expected_game(source)
            for name in ("gvi.dat", "game.manifest"):
                if version == recorded or name == "game.manifest":
                    with open(os.path.join(record, name), "rb") as f:
                        plain[name] = f.read()
            releases[version] = (plain, archives)
        problems = []
        installed = installed_game.files_below(self.game)
        for name, data in sorted(installed.items()):
            if (name in installed_game.LAUNCHER_FILES or name == "command_line.txt" or
                    NOT_THE_LAUNCHERS.search(name)):
                continue
            if any(name in archives for _, archives in releases.values()):
                found, words = installed_game.archive_contents(BUILD.vexrez,
                                                               os.path.join(self.game, name))
                if not any(found == archives.get(name) for _, archives in releases.values()):
                    published = set().union(*(a.get(name, {}) for _, a in releases.values()))
                    problems.append(f"{name}: neither release's archive, members not published: "
                                    f"{sorted(set(found or {}) - published)} {words}")
            elif not any(plain.get(name) == data for plain, _ in releases.values()):
                problems.append(f"{name}: neither release's ({len(data)} bytes)")
        if recorded is not None:
            plain, archives = releases[recorded]
            later = [r for v, r in releases.items() if v != recorded]
            for name in sorted(set(plain) | set(archives)):
                if name not in installed and all(name in p or name in a for p, a in later):
                    problems.append(f"{name}: missing")
        return problems

    def check(self, case):
        self.begin(case)
        self.prepare(case)
        case.before(self)
        earlier = session.run_folders(self.temp)
        try:
            with DownloadHost(HOST, self.host_root, os.path.join(self.root, "nginx"),
                              slow={f"{PATCH}/launcher.gli": 60}):
                planted = case.planter(self) if case.planter is not None else None
                if planted is not None:
                    self.start_planter(planted)
                    # Started once the planter knows what was there before the launcher.
                    ready = ": held" if planted[0] == "mutex" else "planter: watching"
                    self.assertTrue(session.wait_until(
                        lambda: ready in self.planter_said(), 20),
                        self.planter_said())
                if case.run_folder_link is not None:
                    self.link_in_the_run_folder(case.run_folder_link, earlier)
                self.run = session.LauncherRun(BUILD, self.game)
                outcome = self.wait_for_the_outcome()
                if planted is not None and planted[0] != "mutex":
                    self.planter.wait(30)
            log = self.run.log()
            said = self.planter_said()
            say(f"case {case.name}: {outcome}\n{said}")
            self.stop_everything()
            self.check_outcome(case, outcome, log + "\nplanter:\n" + said)
        finally:
            self.stop_everything()
            self.tidy_up(earlier)

    def check_outcome(self, case, outcome, log):
        self.assertIsNotNone(outcome, "the launcher neither ended nor showed a box:\n" + log)
        self.assertEqual(tree_changes(CANARY, tree(self.canary)), [],
                         "the canary changed:\n" + log)
        for folder, before in self.outside.items():
            self.assertEqual(tree_changes(before, tree(folder)), [], f"{folder} changed:\n" + log)
        self.assertFalse(os.path.lexists(os.path.join(self.game, "RazuRa.vte")),
                         "a planted updater reached the game folder:\n" + log)
        started = session.recorded_command_line(self.game, timeout=2)
        game = session.game_command_line(session.windows_path(self.game), LOBBY)
        if case.reaches_game or outcome == ENDED:
            self.assertEqual(started, game, "the game was not started:\n" + log)
        else:
            self.assertIsNone(started, "something was started after a refusal:\n" + log)
        self.assert_a_release_is_installed(log)

    # -- the table -------------------------------------------------------------------------------

    def test_files_planted_and_swapped_by_another_program_never_reach_the_game(self):
        for case in CASES:
            with self.subTest(case.name):
                say(f"case: {case.name}")
                self.check(case)


CASES = [
    PlantCase("link on the run folder's unpack tree", "update", run_folder_link="game"),
    PlantCase("link on the run folder's data folder", "update", run_folder_link="data"),
    PlantCase("link on the game's data folder", "update",
              before=lambda t: t.link_the_games_data_folder()),
    PlantCase("member and archive dropped into the unpack tree", "update",
              planter=lambda t: t.planter_line(
                  "drop", DOWNLOADS_DONE, "game\\Maps\\EXTRA.DAT", "planted member",
                  "game\\Loot\\x.txt", "planted archive")),
    PlantCase("full.cab swapped after its check", "install",
              planter=lambda t: t.planter_line(
                  "replace", PACKAGE_DOWNLOADED,
                  session.windows_path(t.game) + "\\full.cab.part", t.cabinet_adding_the_updater(),
                  "full.cab", t.cabinet_adding_the_updater(),
                  "full.cab.part", t.cabinet_adding_the_updater())),
    PlantCase("run folder's gvi.dat rewritten", "update",
              planter=lambda t: t.planter_line(
                  "rewrite", DOWNLOADS_DONE, "gvi.dat", t.document_claiming_more())),
    PlantCase("earlier run folder with a link inside", "start",
              before=lambda t: t.an_earlier_runs_folder_with_a_link(), reaches_game=True),
    PlantCase("old single-instance mutex taken first", "start",
              planter=lambda t: ["mutex", OLD_MUTEX], reaches_game=True),
]


if __name__ == "__main__":
    unittest.main(verbosity=2)
