"""The launcher killed anywhere: a first installation and an update, each cut at many moments by
killing vexlaunch.exe (as a power cut or the task manager would), every start going on from what
the cut before left, then one run to its end. Afterwards the game folder must be exactly the
published version, the game must start with its exact command line, the launcher's own files must
have been there, whole, after every kill, and no temporary folder of the launcher may be left.

The kill moments are seeded random delays after the launcher's start, aimed at every stage of an
uncut run of the same scenario, which is timed first (from the launcher's log): downloads,
extraction, unpacking, packing and recording the version document. The seed and the delays are
printed; VEX_KILL_SEED=<seed> replays them (VEX_KILL_DELAYS=<d1,d2,...> gives the very delays
for one scenario, as the uncut run's timing varies a little).

Run by ctest (win64) like launcher_e2e_test.py: inside tools/lib/wine-session.sh, a virtual
display and the private network namespace, with VEX_BUILD_DIR and VEX_SOURCE_DIR set.
"""
import os
import random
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
WORK = os.path.join(BUILD.folder, "e2e-kill")
HOST = "127.0.0.163"
PATCH = "/vantorel/patch"
LOBBY = "lobby.vantorel.test"
SEED_VARIABLE = "VEX_KILL_SEED"
# The delays follow the uncut run's timing, which varies a little from run to run; this
# variable ("0.5,1.25,...") gives them exactly, for one scenario run with ctest -R.
DELAYS_VARIABLE = "VEX_KILL_DELAYS"
KILLS = 12
# Big files that do not compress, so that each stage lasts long enough to be cut: in the
# package, in an archive the update patches in place (Maps: town.dat and, see big_files,
# cave/walls.dat change), among the loose files of game_file.rez (intro.bik changes) and as a
# plain file.
BIG_FILES = {
    "bin/assets.pak": filler(901, 6_000_000),
    "game/Maps/terrain.dat": filler(902, 8_000_000),
    "game/Maps/cave/walls.dat": filler(903, 3_000_000),
    "game/videos.bik": filler(904, 8_000_000),
}
# Many small files: extraction and packing pay for each file.
BIG_FILES.update({f"game/Maps/tiles/t{i:03}.dat": filler(1000 + i, 4_000) for i in range(150)})
BIG_FILES.update({f"data/text/line{i:03}.txt": filler(2000 + i, 2_000) for i in range(150)})


def big_files(version):
    """BIG_FILES of `version`: walls.dat changes with the version, so that the update writes
    3 MB into Maps.rez in place, long enough for a kill to land between its data and its header."""
    return {**BIG_FILES, "game/Maps/cave/walls.dat": filler(9030 + version, 3_000_000)}


FULL_RATE = 6_000_000       # bytes a second for full.cab
# nginx sends the first second's worth of a file at once: the update's cabinets are small.
CABINET_RATE = 40_000       # bytes a second for each update cabinet


def say(text):
    print(text, file=sys.stderr, flush=True)


def game_command_line(folder):
    return session.game_command_line(session.windows_path(folder), LOBBY)


def log_lines(folder):
    try:
        with open(os.path.join(folder, "launcher.log"), "rb") as f:
            return f.read().decode("cp1252", "replace").splitlines()
    except OSError:
        return []


class Activity:
    """What a run is doing, seen from outside: the file it wrote last, in the game folder or in
    the temporary folders the run made. (The launcher's log is written out only as it closes, so
    it cannot tell the stage of a run that is cut.) The change time counts, not the time of the
    last write, which extraction and copies take from their source; a move changes it too. Files
    untouched since before the run do not count."""

    def __init__(self, game, temp):
        self.game = game
        self.temp = temp
        self.earlier_runs = session.run_folders(temp)
        self.since = time.time_ns()

    def areas(self):
        yield "game folder", self.game
        for run in sorted(session.run_folders(self.temp) - self.earlier_runs):
            yield "temporary folder", os.path.join(self.temp, run)

    def last_written(self):
        """(stage, file, size) of the file written last, or None before any."""
        newest = None
        for area, folder in self.areas():
            for base, _, files in os.walk(folder):
                for name in files:
                    # (The stand-in game writes its record under a longer name first.)
                    if name == "launcher.log" or name.startswith("command_line.txt"):
                        continue
                    path = os.path.join(base, name)
                    try:
                        status = os.stat(path)
                    except OSError:
                        continue
                    if status.st_ctime_ns < self.since:
                        continue
                    if newest is None or status.st_ctime_ns > newest[0]:
                        newest = (status.st_ctime_ns, area, os.path.relpath(path, folder),
                                  status.st_size)
        if newest is None:
            return None
        _, area, relative, size = newest
        parts = relative.split(os.sep)
        # Files of one folder are one stage (extracting data\, unpacking game\Maps\); an
        # archive or a single file is a stage of its own.
        if len(parts) > 2 and parts[0] == "game":
            stage = os.path.join(parts[0], parts[1], "")
        elif len(parts) > 1 and parts[0] != "game":
            stage = os.path.join(parts[0], "")
        else:
            stage = relative
        return f"{area}: {stage}", relative, size

    def describe(self):
        written = self.last_written()
        if written is None:
            return "nothing written yet"
        stage, relative, size = written
        return f"last written {relative} ({size:,} bytes) in the {stage.split(':')[0]}"


class Scenario:
    """A published game, a prepared game folder and what the folder must hold in the end."""

    def __init__(self, name):
        self.name = name
        self.root = os.path.join(WORK, name)
        shutil.rmtree(self.root, ignore_errors=True)
        self.host_root = os.path.join(self.root, "host")
        self.game = os.path.join(self.root, "game")
        self.config = launcher_config(201, HOST)
        self.source = None

    def publish(self, version):
        self.source = publish_sample_game(self.root, self.host_root, version, self.config, BUILD,
                                          output=subprocess.DEVNULL, extra=big_files(version))

    def published(self, relative):
        return os.path.join(self.host_root, *PATCH.strip("/").split("/"), *relative.split("/"))

    def prepare_launcher_folder(self, folder):
        """The launcher's files, as a player's folder holds them: with the updater and the log
        of an earlier start (which must be there after every kill, like the rest)."""
        session.prepare_game_folder(BUILD, folder, self.config,
                                    extra=[(BUILD.stub_game, "RazuRa.vte")])
        with open(os.path.join(folder, "launcher.log"), "wb") as f:
            f.write(b"CheckLauncher >> Begin Thread\r\n")

    def install_published_into(self, folder):
        """The folder as the launcher's full installation of the published version leaves it."""
        subprocess.run(["gcab", "-x", "-C", folder, self.published("vt_full/full.cab")],
                       check=True, stdout=subprocess.DEVNULL)
        # With the release's manifest, which a keyed launcher puts beside gvi.dat.
        shutil.copy2(self.published("vt_patch/game.manifest"), folder)

    def launcher_files(self):
        """The launcher's files whose contents are known: they must always be whole."""
        with open(BUILD.catalogue, "rb") as c, open(BUILD.launcher, "rb") as e, \
                open(BUILD.stub_game, "rb") as u:
            return {"launcher.gli": self.config, "lcmsg.gli": c.read(), "vexlaunch.exe": e.read(),
                    "RazuRa.vte": u.read()}

    def slow(self):
        rates = {f"{PATCH}/vt_full/full.cab": FULL_RATE}
        patch = self.published("vt_patch")
        for folder, _, files in os.walk(patch):
            for name in files:
                if name.endswith(".cab"):
                    relative = os.path.relpath(os.path.join(folder, name), patch)
                    # The big changed member comes at the package's rate: its time is in the
                    # writing, not the download.
                    rate = FULL_RATE if name == "walls.dat.cab" else CABINET_RATE
                    rates[f"{PATCH}/vt_patch/{relative.replace(os.sep, '/')}"] = rate
        return rates


class KillAnywhereTest(unittest.TestCase):
    def setUp(self):
        given = os.environ.get(SEED_VARIABLE)
        self.seed = int(given) if given else random.SystemRandom().randrange(1, 1 << 31)
        self.temp = session.windows_temp_folder()
        self.run = None

    def tearDown(self):
        if self.run is not None:
            self.run.kill()

    # -- the uncut run -------------------------------------------------------------------------

    def timed_run(self, folder, limit=120):
        """Runs the launcher in `folder` to its end; [(seconds after the start, stage)] each time
        the stage (see Activity) changed."""
        activity = Activity(folder, self.temp)
        self.run = session.LauncherRun(BUILD, folder)
        timeline, stage = [], None
        while self.run.running() and time.monotonic() - self.run.started < limit:
            written = activity.last_written()
            if written is not None and written[0] != stage:
                stage = written[0]
                timeline.append((time.monotonic() - self.run.started, stage))
            time.sleep(0.01)
        ended = time.monotonic() - self.run.started
        self.assertFalse(self.run.running(), "the uncut run did not end:\n" + self.run.log())
        self.assertIsNotNone(session.recorded_command_line(folder),
                             "the uncut run did not start the game:\n" + self.run.log())
        # The game starts two seconds after the ready state: nothing is written then.
        return timeline + [(ended - 2, "ready")]

    def kill_delays(self, name, timeline):
        """Seeded delays: one inside each stage of the uncut run, then more spread evenly over
        the whole run up to KILLS. They are used in rising order: each cut run starts from what
        the one before left, and a run that got to its end would leave nothing for later kills
        to cut but the check of a current game."""
        generator = random.Random(f"{self.seed}/{name}")
        last = timeline[-1][0]
        moments = [0.2] + [t for t, _ in timeline]
        delays = [generator.uniform(a, b) for a, b in zip(moments, moments[1:]) if b - a > 0.005]
        spread = max(KILLS - len(delays), 4)
        delays += [generator.uniform(last * i / spread, last * (i + 1) / spread)
                   for i in range(spread)]
        return sorted(round(d, 3) for d in delays)

    # -- the cut runs ------------------------------------------------------------------------

    def wait_for_the_kill(self, activity, delay, first_activity):
        """Waits until `delay` seconds of the uncut run have passed in this run; the moment the run
        ended by itself instead, or None. Wine's start of a program varies by a second or more
        with the machine's load, so a delay past the uncut run's first written file counts from
        this run's first written file."""
        def ended():
            return None if self.run.running() else time.monotonic() - self.run.started
        start = self.run.started
        if delay > first_activity:
            # A run that writes nothing at all (one that shows an error at once) is cut at its
            # delay from the start, a little later.
            late = start + delay + 3
            while activity.last_written() is None and time.monotonic() < late:
                if not self.run.running():
                    return ended()
                time.sleep(0.005)
            start = min(time.monotonic() - first_activity, start + 3)
        while time.monotonic() - start < delay:
            if not self.run.running():
                return ended()
            time.sleep(0.005)
        return None

    def cut_runs(self, scenario, delays, first_activity):
        """Starts the launcher once per delay and kills it then; the problems found after each."""
        problems = []
        expected = scenario.launcher_files()
        for number, delay in enumerate(delays, 1):
            activity = Activity(scenario.game, self.temp)
            self.run = session.LauncherRun(BUILD, scenario.game)
            ended = self.wait_for_the_kill(activity, delay, first_activity)
            self.run.kill()
            stage = activity.describe()
            what = (f"run ended by itself after {ended:.2f} s" if ended is not None
                    else f"killed after {delay:.3f} s")
            say(f"  kill {number:2} ({what}): {stage}")
            for problem in installed_game.launcher_file_problems(scenario.game, expected):
                problems.append(f"kill {number} at {delay:.3f} s ({stage}): {problem}")
            # A game started by a run that ended early would hide the last run's start.
            started = os.path.join(scenario.game, "command_line.txt")
            if os.path.exists(started):
                os.remove(started)
        return problems

    def final_run(self, scenario, limit=90):
        """The last start, to its end; the problems found (a dialog left on screen, no game)."""
        self.run = session.LauncherRun(BUILD, scenario.game)
        shown = None
        while self.run.running() and time.monotonic() - self.run.started < limit:
            # A second between looks for dialogs, cut short by the run's end.
            self.run.wait(1)
            if self.run.running() and time.monotonic() - self.run.started > 5:
                boxes = session.dialogs(BUILD)
                if boxes:
                    shown = boxes
                    break
        if shown is not None:
            # Closing the dialog (Enter presses its default button) ends the run, which writes
            # out its log: the log tells what went wrong.
            session.answer_dialog(shown[0][0], "Return", timeout=2)
            self.run.wait(10)
        ended = not self.run.running()
        self.run.kill()
        log = "\n    ".join(log_lines(scenario.game))
        if shown is not None:
            return [f"the completing run stopped at a dialog {shown}; its log:\n    {log}"]
        if not ended:
            return [f"the completing run did not end in {limit} s; its log:\n    {log}"]
        started = session.recorded_command_line(scenario.game)
        if started != game_command_line(scenario.game):
            return [f"the game was not started as published: {started!r}; the log:\n    {log}"]
        return []

    def check_scenario(self, scenario, measure_folder):
        """Times an uncut run in `measure_folder` (a copy of the prepared game folder), then cuts
        the prepared game folder at seeded moments and finishes it; fails with every problem."""
        with DownloadHost(HOST, scenario.host_root, os.path.join(scenario.root, "nginx"),
                          slow=scenario.slow()):
            timeline = self.timed_run(measure_folder)
            uncut = installed_game.differences(
                measure_folder, scenario.source, scenario.published("vt_patch/gvi.dat"),
                BUILD.vexrez, also_allowed={"command_line.txt"})
            self.assertEqual(uncut, [], "even the uncut run does not leave the published version")
            say(f"{scenario.name}: the uncut run, seconds after the start:")
            for moment, stage in timeline:
                say(f"  {moment:6.2f} {stage}")
            given = os.environ.get(DELAYS_VARIABLE)
            delays = ([float(d) for d in given.split(",")] if given
                      else self.kill_delays(scenario.name, timeline))
            say(f"{scenario.name}: seed {self.seed}, kill delays {delays}; replay with "
                f"{SEED_VARIABLE}={self.seed} or {DELAYS_VARIABLE}={','.join(map(str, delays))}")
            earlier_runs = session.run_folders(self.temp)
            problems = self.cut_runs(scenario, delays, timeline[0][0])
            problems += self.final_run(scenario)
        problems += [f"after the completing run: {p}" for p in installed_game.differences(
            scenario.game, scenario.source, scenario.published("vt_patch/gvi.dat"), BUILD.vexrez,
            also_allowed={"command_line.txt"})]
        problems += [f"after the completing run: {p}" for p in installed_game.
                     launcher_file_problems(scenario.game, scenario.launcher_files())]
        left = sorted(session.run_folders(self.temp) - earlier_runs)
        if left:
            problems.append(f"after the completing run: temporary folders left in {self.temp}: "
                            f"{left}")
        if problems:
            self.fail(f"{scenario.name} (seed {self.seed}; {SEED_VARIABLE}={self.seed} replays "
                      f"it), {len(problems)} problems:\n  " + "\n  ".join(problems))

    # -- scenarios -----------------------------------------------------------------------------

    def test_a_first_installation_killed_anywhere_is_finished_by_the_next_start(self):
        scenario = Scenario("install")
        scenario.publish(1)
        scenario.prepare_launcher_folder(scenario.game)
        measure = os.path.join(scenario.root, "uncut")
        scenario.prepare_launcher_folder(measure)
        self.check_scenario(scenario, measure)

    def test_an_update_killed_anywhere_is_finished_by_the_next_start(self):
        # Version 1 installed; version 2 changes plain files and files inside archives, adds and
        # removes files inside them, adds the archive Music and removes the archive Old.
        scenario = Scenario("update")
        scenario.publish(1)
        scenario.prepare_launcher_folder(scenario.game)
        scenario.install_published_into(scenario.game)
        measure = os.path.join(scenario.root, "uncut")
        shutil.copytree(scenario.game, measure)
        scenario.publish(2)
        self.check_scenario(scenario, measure)


if __name__ == "__main__":
    unittest.main(verbosity=2)
