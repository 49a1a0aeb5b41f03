"""The launcher end to end, as players run it: vexlaunch.exe under wine64 in a virtual display,
started from its game folder, against a sample game that tools/publish_game.py publishes on nginx
on loopback. The game program and the updater RazuRa.vte are stand-ins (stub_game.exe) that
record their command line in command_line.txt. Screenshots of the window's states are left in
<build>/e2e-artefacts.

Run by ctest (win64) inside tools/lib/wine-session.sh, a virtual display and the private network
namespace; VEX_BUILD_DIR and VEX_SOURCE_DIR name the build and the source tree.
"""
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lib"))

import launcher_session as session  # noqa: E402
from objects import object_of  # noqa: E402
from download_host import DownloadHost  # noqa: E402
from installed_game import files_below  # noqa: E402
from sample_game import launcher_config, publish_sample_game  # noqa: E402

BUILD = session.Build(os.environ.get("VEX_BUILD_DIR", os.getcwd()))
WORK = os.path.join(BUILD.folder, "e2e")
ARTEFACTS = os.path.join(BUILD.folder, "e2e-artefacts")
HOST, DEAD_HOST = "127.0.0.161", "127.0.0.162"
PATCH = "/vantorel/patch"
SETTINGS_KEY = r"HKLM\Software\Ostrelle\vt"
LOBBY = "lobby.vantorel.test"


def game_command_line(folder):
    return session.game_command_line(session.windows_path(folder), LOBBY)


def split_manifests(requests):
    """(the requests for the signed manifests as a set, the other requests in their order): the
    keyed launcher fetches a manifest beside each file it checks."""
    manifests = {r for r in requests if r.split()[1].endswith(".manifest")}
    return manifests, [r for r in requests if r not in manifests]


def manifest_requests(*paths):
    return {f"GET {PATCH}/{path} HTTP/1.0" for path in paths}


def without_earlier_cleanup(log):
    """The log without the start's lines that depend on the machine, not on the run under test:
    the folders of earlier, cut runs that are left (which depends on the tests before), and the
    single-instance fallback of a platform without private namespaces (Wine)."""
    log = re.sub(r"\AInstance >> No private namespace [^\r\n]*\r\n", "", log)
    return re.sub(r"\A(Delete Earlier Temp Dir [^\r\n]*\r\n)*", "", log)


def archive_contents(archive):
    """What a rez archive holds, extracted with the rez code: {path in lower case: bytes}."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([BUILD.vexrez, "X", archive, folder], check=True,
                       stdout=subprocess.DEVNULL)
        return files_below(folder, fold_case=True)


class Publisher:
    """A sample game version published below WORK/<name>/host."""

    def __init__(self, name):
        self.root = os.path.join(WORK, name)
        shutil.rmtree(self.root, ignore_errors=True)
        self.host_root = os.path.join(self.root, "host")
        os.makedirs(self.host_root)

    def publish(self, version, config, force_setting=1, launcher_package=(), full_update=1):
        return publish_sample_game(self.root, self.host_root, version, config, BUILD,
                                   force_setting, launcher_package, output=subprocess.DEVNULL,
                                   full_update=full_update)

    def host(self, **options):
        """nginx serving this publisher's host. Its own files lie in the test's own folder: the
        win64 shards run tests side by side, and one's start would clear another's files."""
        return DownloadHost(HOST, self.host_root, os.path.join(self.root, "nginx"), **options)

    def published(self, relative):
        return os.path.join(self.host_root, *PATCH.strip("/").split("/"), *relative.split("/"))

    def install_into(self, folder):
        """The game folder as the launcher's full installation of this version leaves it."""
        subprocess.run(["gcab", "-x", "-C", folder, self.published("vt_full/full.cab")],
                       check=True, stdout=subprocess.DEVNULL)
        # With the release's manifest, which a keyed launcher puts beside gvi.dat.
        shutil.copy2(self.published("vt_patch/game.manifest"), folder)


class LauncherScenario(unittest.TestCase):
    """A game folder of the test's own, a launcher run in it and what to check afterwards."""

    def setUp(self):
        self.name = self.id().rsplit(".", 1)[-1]
        self.publisher = Publisher(self.name)
        self.game = os.path.join(self.publisher.root, "game")
        self.temp = session.windows_temp_folder()
        self.earlier_runs = session.run_folders(self.temp)
        self.run = None

    def tearDown(self):
        if self.run is not None:
            self.run.kill()

    # -- helpers ---------------------------------------------------------------------------

    def start_launcher(self):
        self.run = session.LauncherRun(BUILD, self.game)
        self.window = self.run.window()
        self.assertIsNotNone(self.window, "the launcher window did not appear")
        return self.run

    def new_run_folders(self):
        return session.run_folders(self.temp) - self.earlier_runs

    def finish(self, timeout=60):
        code = self.run.wait(timeout)
        self.assertIsNotNone(code, "the launcher did not end:\n" + self.run.log())
        return code

    def recorded_command_line(self):
        return session.recorded_command_line(self.game)

    def snapshot(self, name):
        session.screenshot(self.window, os.path.join(ARTEFACTS, f"{name}.png"))

    def assert_installed(self, source, published_document, kept=()):
        """The game folder holds exactly what `source` makes, as an installed game, and besides
        it only the launcher's files and the relative paths `kept`."""
        installed = files_below(self.game)
        expected_plain = {name: data for name, data in files_below(source).items()
                          if not name.startswith("game" + os.sep)}
        for name, data in expected_plain.items():
            self.assertEqual(installed.get(name), data, name)
        with open(published_document, "rb") as f:
            self.assertEqual(installed.get("gvi.dat"), f.read())
        # The keyed launcher keeps the release's manifest beside gvi.dat.
        with open(os.path.join(os.path.dirname(published_document), "game.manifest"), "rb") as f:
            self.assertEqual(installed.get("game.manifest"), f.read())
        archives = sorted(n for n in installed if n.startswith("game" + os.sep))
        # game\A\... is packed below the top directory A of A.rez; loose files of "game" lie
        # at the top of game_file.rez.
        expected = {}
        for name, data in files_below(os.path.join(source, "game")).items():
            parts = name.split(os.sep)
            archive = parts[0] + ".rez" if len(parts) > 1 else "game_file.rez"
            expected.setdefault(os.path.join("game", archive), {})[name.lower()] = data
        self.assertEqual(archives, sorted(expected))
        for archive, contents in expected.items():
            self.assertEqual(archive_contents(os.path.join(self.game, archive)), contents, archive)
        stray = set(installed) - set(expected_plain) - set(expected) - {
            "gvi.dat", "game.manifest", "launcher.gli", "lcmsg.gli", "vexlaunch.exe",
            "launcher.log", "command_line.txt"} - {os.path.join(*k.split("/")) for k in kept}
        self.assertEqual(stray, set())

    def requested(self, host):
        return [request for request, agent, status in host.requests()]


class LauncherEndToEndTest(LauncherScenario):

    def test_a_folder_with_only_the_launcher_installs_the_game_and_starts_it(self):
        config = launcher_config(201, HOST)
        source = self.publisher.publish(2, config)
        session.prepare_game_folder(BUILD, self.game, config)
        full = self.publisher.published("vt_full/full.cab")
        slow = {f"{PATCH}/launcher.gli": 60,
                f"{PATCH}/vt_full/full.cab": os.path.getsize(full) // 3}
        with self.publisher.host(slow=slow) as host:
            self.start_launcher()
            session.wait_until(lambda: self.new_run_folders(), 5)
            self.snapshot("state-2-checking")
            # The installation receives the package in the game folder first, and clears the
            # folder only once it is whole.
            self.assertTrue(session.wait_until(
                lambda: os.path.exists(os.path.join(self.game, "full.cab.part")), 20))
            self.assertTrue(os.path.exists(os.path.join(self.game, "launcher.gli")))
            # The picture of the installation: the window has drawn since its package came.
            session.wait_for_repaint(self.window)
            self.snapshot("state-3-installing")
            self.assertTrue(session.wait_until(self.run.in_ready_state, 30, step=0.1),
                            "no ready state:\n" + self.run.log())
            self.snapshot("state-8-ready")
            run_folders = self.new_run_folders()
            self.assertEqual(self.finish(), 1)
            requests = self.requested(host)

        self.assertEqual(self.recorded_command_line(), game_command_line(self.game))
        self.assertEqual(len(run_folders), 1)
        self.assertEqual(self.new_run_folders(), set(), "the run's temporary folder stays")
        # Each file once: the keyed launcher takes full.cab's length for the disk question from
        # the signed manifest, without a request for it.
        manifests, requests = split_manifests(requests)
        self.assertEqual(requests, [f"GET {PATCH}/launcher.gli HTTP/1.0",
                                    f"GET {PATCH}/vt_full/full.cab HTTP/1.0"])
        self.assertEqual(manifests, manifest_requests("launcher.manifest", "vt_patch/game.manifest"))
        self.assert_installed(source, self.publisher.published("vt_patch/gvi.dat"))
        self.assertTrue(filecmp.cmp(os.path.join(self.game, "launcher.gli"),
                                    self.publisher.published("launcher.gli"), shallow=False))
        self.assertTrue(filecmp.cmp(os.path.join(self.game, "lcmsg.gli"), BUILD.catalogue,
                                    shallow=False))

    def test_a_game_one_version_behind_is_updated_file_by_file_and_starts_with_fresh_settings(self):
        config = launcher_config(201, HOST)
        self.publisher.publish(1, config)
        session.prepare_game_folder(BUILD, self.game, config)
        self.publisher.install_into(self.game)
        source = self.publisher.publish(2, config, force_setting=2)
        # The player's settings of the game's previous generation.
        session.set_registry_value(SETTINGS_KEY, "ForceSetting", "1")
        os.makedirs(os.path.join(self.game, "Profiles"))
        for name in ("Profiles/Player.txt", "Display.cfg"):
            with open(os.path.join(self.game, name), "w") as f:
                f.write("player's choice")

        slow = {f"{PATCH}/vt_patch/game/Music/theme.wav.cab":
                os.path.getsize(self.publisher.published("vt_patch/game/Music/theme.wav.cab")) // 3}
        with self.publisher.host(slow=slow) as host:
            self.start_launcher()
            # The first cabinet of an archive is on its way (theme.wav.cab comes slowly).
            self.assertTrue(session.wait_until(lambda: any(
                os.path.exists(os.path.join(self.temp, run, "game"))
                for run in self.new_run_folders()), 20))
            session.wait_for_repaint(self.window)
            self.snapshot("state-4-updating")
            self.assertEqual(self.finish(), 1)
            requests = self.requested(host)

        self.assertEqual(self.recorded_command_line(), game_command_line(self.game))
        self.assertEqual(self.new_run_folders(), set(), "the run's temporary folder stays")
        # Exactly the files that changed or are new are fetched; no full package.
        manifests, requests = split_manifests(requests)
        self.assertEqual(manifests, manifest_requests("launcher.manifest", "vt_patch/game.manifest"))
        fetched = sorted(r.split()[1][len(PATCH) + len("/vt_patch/"):] for r in requests
                         if "/vt_patch/" in r and not r.split()[1].endswith("gvi.dat"))
        self.assertEqual(fetched, sorted([
            "data/readme.txt.cab", "data/news.txt.cab", "game/Maps/town.dat.cab",
            "game/Sound/horn.wav.cab", "game/Music/theme.wav.cab", "game/intro.bik.cab"]))
        self.assertNotIn(f"GET {PATCH}/vt_full/full.cab HTTP/1.0", requests)
        self.assert_installed(source, self.publisher.published("vt_patch/gvi.dat"))
        # A new settings generation: recorded, and the player's settings files are gone.
        self.assertEqual(session.registry_value(SETTINGS_KEY, "ForceSetting"), "2")
        self.assertFalse(os.path.exists(os.path.join(self.game, "Profiles", "Player.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.game, "Display.cfg")))

    def test_a_new_launcher_version_hands_over_to_the_updater_without_starting_the_game(self):
        installed = launcher_config(201, HOST)
        self.publisher.publish(1, installed)
        session.prepare_game_folder(BUILD, self.game, installed,
                                    extra=[(BUILD.stub_game, "RazuRa.vte")])
        self.publisher.install_into(self.game)
        with open(os.path.join(self.game, "launcher.gli"), "wb") as f:
            f.write(installed)
        self.publisher.publish(1, launcher_config(202, HOST),
                               launcher_package=[BUILD.launcher, BUILD.catalogue])

        with self.publisher.host() as host:
            # The hand-over can be over before a look for the window finds it (on a busy machine
            # the looks come further apart): this run is judged by what it leaves.
            self.run = session.LauncherRun(BUILD, self.game)
            self.finish()
            requests = self.requested(host)

        self.assertEqual(self.recorded_command_line(),
                         f'"{session.windows_path(self.game)}\\RazuRa.vte" launcher.cab')
        self.assertTrue(filecmp.cmp(os.path.join(self.game, "launcher.cab"),
                                    self.publisher.published("launcher.cab"), shallow=False))
        # The package's size for the bar is the signed one: no request of its own.
        manifests, requests = split_manifests(requests)
        self.assertEqual(requests, [f"GET {PATCH}/launcher.gli HTTP/1.0",
                                    f"GET {PATCH}/launcher.cab HTTP/1.0"])
        self.assertEqual(manifests, manifest_requests("launcher.manifest"))
        # The installed configuration stays for the updater to replace.
        with open(os.path.join(self.game, "launcher.gli"), "rb") as f:
            self.assertEqual(f.read(), installed)
        self.assertEqual(self.new_run_folders(), set(), "the run's temporary folder stays")

    def test_a_version_document_that_cannot_be_fetched_is_reported_and_the_launcher_closes(self):
        document = f"{PATCH}/vt_patch/gvi.dat"
        config = launcher_config(201, HOST)
        self.publisher.publish(1, config)
        # The keyed launcher asks for gvi.dat as its object, and its log names that.
        served = os.path.relpath(object_of(self.publisher.published(""), "vt", "vt_patch/gvi.dat"),
                                 self.publisher.host_root).replace(os.sep, "/")
        failed_attempt = f"\t[ERROR] HTTP STATUS 404\r\n\t>> {served}\r\n"
        cases = [
            # (name, served without length, removed from the host, the report's detail text,
            #  what the download wrote to the log)
            ("without-length", [document], False, "ERROR CODE: 0x000B", ""),
            ("missing-with-a-404-page", [], True, "", failed_attempt * 11),
        ]
        for name, no_length, removed, detail, download_log in cases:
            with self.subTest(name):
                shutil.rmtree(self.game, ignore_errors=True)
                session.prepare_game_folder(BUILD, self.game, config)
                self.publisher.install_into(self.game)
                if removed:
                    # Gone as the keyed launcher asks for it too: its object.
                    os.remove(object_of(self.publisher.published(""), "vt", "vt_patch/gvi.dat"))
                    os.remove(self.publisher.published("vt_patch/gvi.dat"))
                self.earlier_runs = session.run_folders(self.temp)
                with self.publisher.host(no_length=no_length):
                    self.start_launcher()
                    shown = session.wait_for(self.error_report_detail, 20)
                    self.assertIsNotNone(shown, "no error report:\n" + self.run.log())
                    session.screenshot(None, os.path.join(ARTEFACTS, f"error-{name}.png"))
                    if detail:
                        self.assertTrue(shown.endswith(detail), shown)
                    else:
                        self.assertEqual(shown, "")
                    # The report is the active window: Enter presses its Close button.
                    session.press_key("Return")
                    self.assertIsNotNone(self.run.wait(20), "Enter did not close the report")
                # A machine that has accepted no release: the built-in floor holds for both.
                floor = "Release >> {} not recorded: the built-in lowest sequence 0 holds\r\n"
                self.assertEqual(without_earlier_cleanup(self.run.log()), (
                    f"CheckLauncher >> Begin Thread\r\n[HTTP] Connect {HOST}\r\n"
                    f"{floor.format('LauncherSequence')}"
                    f"CheckLauncher >> End Thread\r\nCheckVersion >> Begin Thread\r\n"
                    f"[HTTP] Connect {HOST}\r\n{floor.format('GameSequence')}"
                    f"{download_log}Delete Temp Dir\r\n"))
                self.assertEqual(self.new_run_folders(), set(), "the run's temporary folder stays")
                self.assertFalse(os.path.exists(os.path.join(self.game, "command_line.txt")))

    def error_report_detail(self):
        """The detail box's text of the error report on screen, or None while there is none."""
        for cls, title, controls in session.window_texts(BUILD):
            if cls != "#32770" or title != "Vantorel":
                continue
            details = [text for _, _, control_class, text in controls
                       if control_class.lower() == "edit"]
            if details and any(text == "Close" for _, _, _, text in controls):
                return details[0]
        return None

    def test_an_unreachable_first_host_gives_way_to_the_second(self):
        # The second host publishes a configuration whose first host works again.
        published = launcher_config(201, HOST)
        self.publisher.publish(1, published)
        session.prepare_game_folder(BUILD, self.game, launcher_config(201, DEAD_HOST, HOST))
        self.publisher.install_into(self.game)
        with open(os.path.join(self.game, "launcher.gli"), "wb") as f:
            f.write(launcher_config(201, DEAD_HOST, HOST))

        with self.publisher.host() as host:
            self.start_launcher()
            self.assertEqual(self.finish(), 1)
            requests = self.requested(host)

        self.assertEqual(self.recorded_command_line(), game_command_line(self.game))
        manifests, requests = split_manifests(requests)
        self.assertEqual(requests, [f"GET {PATCH}/launcher.gli HTTP/1.0",
                                    f"GET {PATCH}/vt_patch/gvi.dat HTTP/1.0"])
        self.assertEqual(manifests, manifest_requests("launcher.manifest", "vt_patch/game.manifest"))
        with open(os.path.join(self.game, "launcher.gli"), "rb") as f:
            self.assertEqual(f.read(), published)

    def test_a_first_host_that_stays_down_leaves_every_file_to_the_second(self):
        # Both hosts publish a configuration that keeps the dead first host: after the launcher
        # check's own fallback, every file of the version check comes from the second host too.
        config = launcher_config(201, DEAD_HOST, HOST)
        self.publisher.publish(1, config)
        session.prepare_game_folder(BUILD, self.game, config)
        self.publisher.install_into(self.game)
        with open(os.path.join(self.game, "launcher.gli"), "wb") as f:
            f.write(config)

        with self.publisher.host():
            self.start_launcher()
            self.assertEqual(self.finish(), 1)

        self.assertEqual(self.recorded_command_line(), game_command_line(self.game))
        log = self.run.log()
        self.assertIn(f"[HTTP] Host >> {DEAD_HOST} failed: {HOST}\r\n", log)
        self.assertIn(f"[HTTP] Connect {HOST}\r\n", log.split("CheckVersion >> Begin Thread")[1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
