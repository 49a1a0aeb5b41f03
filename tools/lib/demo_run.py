"""demo_run.py BUILD DEMO: the launcher's main job, twice, inside a prepared Wine session (see
tools/demo.sh). A sample game is published on nginx (127.0.0.2:80), signed with the build's test
publisher key, which the build's vexlaunch.exe carries; the launcher starts from a game folder
holding only its three files and installs the game; then version 2 is published and the
launcher, started again, updates the game file by file. Both runs check every file against the
signed manifests and end with the game's start (a stand-in that records its command line).
Screenshots of each stage are left in DEMO.
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import launcher_session as session  # noqa: E402
from download_host import DownloadHost  # noqa: E402
from sample_game import launcher_config, publish_sample_game  # noqa: E402

HOST = "127.0.0.2"
PATCH = "/vantorel/patch"
# The launcher's texts are Japanese: it runs with the Japanese ANSI code page.
LOCALE = "ja_JP.UTF-8"
FONT_SUBSTITUTES = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes"


def say(text):
    print(f"demo: {text}", flush=True)


class Demo:
    def __init__(self, build, folder):
        self.build = session.Build(build)
        self.folder = os.path.abspath(folder)
        self.host_root = os.path.join(self.folder, "host")
        self.game = os.path.join(self.folder, "game")
        self.config = launcher_config(201, HOST)
        self.temp = session.windows_temp_folder()

    def publish(self, version, force_setting):
        say(f"signing with {self.build.signing_key}")
        # As a publisher should: the release expires, here in 30 days.
        publish_sample_game(self.folder, self.host_root, version, self.config, self.build,
                            force_setting=force_setting,
                            expires_at=int(time.time()) + 30 * 24 * 3600)

    def published_size(self, relative):
        return os.path.getsize(os.path.join(self.host_root, *PATCH.strip("/").split("/"),
                                            *relative.split("/")))

    def run_launcher(self, slow, busy_sign, pictures):
        """One launcher run; `busy_sign` tells when its main work (install or update) shows."""
        with DownloadHost(HOST, self.host_root, os.path.join(self.folder, "nginx"),
                          slow=slow) as host:
            earlier = session.run_folders(self.temp)
            run = session.LauncherRun(self.build, self.game, "demo-ticket=0123456789",
                                      locale=LOCALE)
            window = run.window()
            if window is None:
                run.kill()
                raise SystemExit("demo: the launcher window did not appear")
            session.wait_until_drawn(window)
            self.picture(window, pictures[0])
            if session.wait_until(lambda: busy_sign(earlier), 30):
                # Long enough into the download for the window to tell its speed and time left.
                time.sleep(4.0)
                self.picture(window, pictures[1])
            if session.wait_until(run.in_ready_state, 60, step=0.1):
                self.picture(window, pictures[2])
            code = run.wait(60)
            if code is None:
                run.kill()
                raise SystemExit("demo: the launcher did not end")
            say(f"the launcher ended with exit code {code}; the host answered "
                f"{len(host.requests())} requests")
        started = session.recorded_command_line(self.game)
        say(f"the game was started with: {started or '(not started)'}")
        say(f"release sequence numbers the launcher accepted: {session.accepted_sequences()}")
        if started is not None:
            os.remove(os.path.join(self.game, "command_line.txt"))
        say("launcher.log:")
        print("".join(f"  {line}\n" for line in run.log().splitlines()), end="")

    def picture(self, window, name):
        path = os.path.join(self.folder, name)
        session.screenshot(window, path)
        say(f"screenshot {path}")

    def main(self):
        # The catalogue asks for "MS Gothic"; the demo's prefix draws it with the IPA Gothic font
        # of the build host (fonts-ipafont-gothic), so the Japanese texts show.
        subprocess.run([session.WINE, "reg", "add", FONT_SUBSTITUTES, "/v", "MS Gothic", "/d",
                        "IPAGothic", "/f"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.game, ignore_errors=True)
        shutil.rmtree(self.host_root, ignore_errors=True)
        session.prepare_game_folder(self.build, self.game, self.config)

        say(f"publishing version 1 of the sample game on http://{HOST}{PATCH}")
        self.publish(1, force_setting=1)
        say(f"starting vexlaunch.exe (keyed with {self.build.test_keys}/publisher_keys.txt) in "
            f"{self.game}: it checks the signed manifests and installs the game from full.cab")
        # The installation receives the package in the game folder (the launcher's own files
        # stay there throughout).
        installing = lambda _: os.path.exists(os.path.join(self.game, "full.cab.part"))
        self.run_launcher({f"{PATCH}/launcher.gli": 80,
                           f"{PATCH}/vt_full/full.cab": self.published_size("vt_full/full.cab") // 8},
                          installing, ["1-checking.png", "2-installing.png", "3-ready.png"])

        say("publishing version 2: a changed town, a new horn, new music, a removed archive")
        self.publish(2, force_setting=2)
        say("starting vexlaunch.exe again: it updates the game file by file")
        theme = "vt_patch/game/Music/theme.wav.cab"
        downloading = lambda earlier: any(
            os.path.exists(os.path.join(self.temp, run, "game"))
            for run in session.run_folders(self.temp) - earlier)
        self.run_launcher({f"{PATCH}/launcher.gli": 80,
                           f"{PATCH}/{theme}": self.published_size(theme) // 8},
                          downloading, ["4-checking.png", "5-updating.png", "6-ready.png"])
        say(f"done: the game folder is {self.game}, the download host's tree {self.host_root}")


if __name__ == "__main__":
    Demo(sys.argv[1], sys.argv[2]).main()
