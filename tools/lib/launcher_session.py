"""The launcher as a player meets it, driven from the build host: vexlaunch.exe (x86_64 build)
under wine64 in the X display of the session, its windows found and keyed with xdotool, read with
window_probe.exe, photographed with ImageMagick. Used by the demo and the end-to-end tests; the
caller runs inside tools/lib/wine-session.sh (persistent wineserver, prefix ready) and a display.
"""
import os
import re
import shutil
import subprocess
import time

# The loader the session runs Windows programs with (tools/lib/wine-env.sh exports it).
WINE = os.environ.get("VEX_WINE", "/usr/lib/wine/wine64")
TEMP_NAME = re.compile(r"^[a-x]{8}$")
OK_BUTTON, CANCEL_BUTTON = 1000, 1003
# The sample game's settings key, where a keyed launcher also keeps the highest release sequence
# number it accepted for the launcher and for the game.
SETTINGS_KEY = r"HKLM\Software\Ostrelle\vt"
ACCEPTED_SEQUENCES = ("LauncherSequence", "GameSequence")


class Build:
    """Files of the x86_64 build folder that a run needs."""

    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.launcher = os.path.join(self.folder, "vexlaunch.exe")
        # The same launcher without the publisher's keys: it checks no release.
        self.unkeyed_launcher = os.path.join(self.folder, "vexlaunch-unkeyed.exe")
        self.catalogue = os.path.join(self.folder, "lcmsg.gli")
        self.stub_game = os.path.join(self.folder, "stub_game.exe")
        self.window_probe = os.path.join(self.folder, "window_probe.exe")
        self.vexrez = os.path.join(self.folder, "host-tools", "vexrez")
        # The key pairs the build made for its tests: vexlaunch.exe holds the public half of
        # publisher.pem; other.pem is a key it does not know.
        self.test_keys = os.path.join(self.folder, "test-keys")
        self.signing_key = os.path.join(self.test_keys, "publisher.pem")
        self.other_key = os.path.join(self.test_keys, "other.pem")


def wine(arguments, cwd=None, locale=None, **popen):
    """Starts a Windows program in the session's prefix. `locale` decides the ANSI code page the
    program sees (ja_JP.UTF-8 gives 932, the session's default C.UTF-8 gives 1252)."""
    environment = dict(os.environ)
    if locale is not None:
        environment["LC_ALL"] = locale
    return subprocess.Popen([WINE] + arguments, cwd=cwd, env=environment, **popen)


def windows_temp_folder():
    """The Unix path of the prefix user's temporary folder (where the launcher makes its own)."""
    answer = subprocess.run([WINE, "cmd", "/c", "echo %TEMP%"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, check=True).stdout.decode().strip()
    if not answer.upper().startswith("C:\\"):
        raise RuntimeError(f"the temporary folder {answer} is not on drive C")
    parts = answer[3:].split("\\")
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts)


def run_folders(temp):
    """The launcher's run folders (8 letters a to x) in `temp`."""
    return {name for name in os.listdir(temp)
            if TEMP_NAME.match(name) and os.path.isdir(os.path.join(temp, name))}


def find_window(title, timeout, gone=None):
    """The X window id of a visible window named `title`, or None after `timeout` seconds, or as
    soon as `gone()` tells that the window cannot come any more (its program has ended)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and not (gone is not None and gone()):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.1)
    return None


def press_key(key, window=None):
    """A player's key press (through the X test extension) on the focused window, after
    focusing `window` when one is given."""
    if window is not None:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False,
                       stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", key], check=True)


def screenshot(window, path):
    """A picture of one X window (or the whole screen for None) as PNG."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    command = ["/usr/bin/import", "-window", window or "root", path]
    subprocess.run(command, check=True, stderr=subprocess.DEVNULL)


def window_picture(window):
    """The pixels of an X window as the display shows them (raw RGB bytes), None when it cannot
    be read."""
    result = subprocess.run(["/usr/bin/import", "-window", window, "-depth", "8", "rgb:-"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return result.stdout if result.returncode == 0 else None


def wait_for_repaint(window, timeout=10):
    """Waits until `window` shows another picture than it shows now: what the program did before
    the call has reached the display (a state it entered, progress it made). False when the
    picture stayed the same for `timeout` seconds."""
    before = window_picture(window)
    return wait_until(lambda: window_picture(window) != before, timeout, step=0.1)


def wait_until_drawn(window, timeout=10):
    """Waits until a new `window` shows a picture rather than one plain colour: its first paint
    has reached the display. False when it still shows one colour after `timeout` seconds."""
    def drawn():
        picture = window_picture(window)
        return picture is not None and len(
            {picture[at:at + 3] for at in range(0, len(picture), 3)}) > 1
    return wait_until(drawn, timeout, step=0.1)


def window_texts(build):
    """What window_probe.exe reads: [(class, title, [(id, shown, class, text), ...]), ...]."""
    probe = wine([build.window_probe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output, _ = probe.communicate()
    windows = []
    for line in output.decode("cp1252", "replace").splitlines():
        fields = line.rstrip("\r").split("\t")
        if fields[0] == "window" and len(fields) == 4:
            windows.append((fields[2], fields[3], []))
        elif fields[0] == "control" and len(fields) == 5 and windows:
            windows[-1][2].append((int(fields[1]), fields[2] == "1", fields[3], fields[4]))
    return windows


def dialogs(build):
    """[(title, [texts of its controls])] of every dialog box on screen but the launcher window
    (a dialog too, known by its Cancel button): message boxes, the error report, the launcher's
    questions."""
    return [(title, [control[3] for control in controls])
            for cls, title, controls in window_texts(build)
            if cls == "#32770" and not any(control[0] == CANCEL_BUTTON for control in controls)]


def error_report_detail(build, title="Vantorel"):
    """The detail box's text of the error report on screen (a dialog with a Close button and an
    edit box), or None while there is none."""
    for cls, shown_title, controls in window_texts(build):
        if cls != "#32770" or shown_title != title:
            continue
        details = [text for _, _, control_class, text in controls
                   if control_class.lower() == "edit"]
        if details and any(text == "Close" for _, _, _, text in controls):
            return details[0]
    return None


def answer_dialog(title, key, timeout=20):
    """Presses `key` in the dialog box named `title` (a message box's "y" or "n" chooses Yes or
    No, as a player's key press would); False when no such window showed."""
    window = find_window(title, timeout)
    if window is None:
        return False
    press_key(key, window)
    return True


def registry_value(key, name):
    """A REG_SZ value of the 32-bit view of the prefix's registry, or None."""
    result = subprocess.run([WINE, "reg", "query", key, "/v", name, "/reg:32"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    for line in result.stdout.decode("cp1252", "replace").splitlines():
        fields = line.strip().split(None, 2)
        if len(fields) >= 2 and fields[0] == name and fields[1] == "REG_SZ":
            return fields[2] if len(fields) == 3 else ""
    return None


def set_registry_value(key, name, text):
    subprocess.run([WINE, "reg", "add", key, "/v", name, "/d", text, "/f", "/reg:32"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def delete_registry_value(key, name):
    subprocess.run([WINE, "reg", "delete", key, "/v", name, "/f", "/reg:32"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def accepted_sequences():
    """{value name: text or None} of the release sequence numbers the launcher keeps."""
    return {name: registry_value(SETTINGS_KEY, name) for name in ACCEPTED_SEQUENCES}


def forget_accepted_releases():
    """The machine of a player whose launcher never accepted a signed release: each test's host
    numbers its releases from 1, and the prefix is shared by all tests."""
    for name in ACCEPTED_SEQUENCES:
        delete_registry_value(SETTINGS_KEY, name)


def prepare_game_folder(build, folder, config_bytes, extra=(), launcher=None):
    """A game folder holding the launcher's three files (and `extra` files copied beside), on a
    machine that has accepted no release yet. `launcher` is the program to install as
    vexlaunch.exe (the build's keyed one by default)."""
    os.makedirs(folder, exist_ok=True)
    forget_accepted_releases()
    shutil.copy2(launcher or build.launcher, os.path.join(folder, "vexlaunch.exe"))
    shutil.copy2(build.catalogue, os.path.join(folder, "lcmsg.gli"))
    with open(os.path.join(folder, "launcher.gli"), "wb") as f:
        f.write(config_bytes)
    for source, name in extra:
        shutil.copy2(source, os.path.join(folder, name))


class LauncherRun:
    """One start of vexlaunch.exe from `folder`, as a player double-clicks it (with the launch
    parameter string the portal passes)."""

    def __init__(self, build, folder, parameters="ticket=0123456789", locale=None):
        self.build = build
        self.folder = folder
        self.started = time.monotonic()
        self.process = wine(["vexlaunch.exe", parameters], cwd=folder, locale=locale,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def running(self):
        return self.process.poll() is None

    def window(self, timeout=30):
        """The launcher window's X id; None when it did not show in `timeout` seconds or the
        launcher ended without it being seen."""
        return find_window("Vantorel", timeout, gone=lambda: not self.running())

    def controls(self):
        """{id: (id, shown, class, text)} of the launcher window's buttons, or None."""
        for _, title, controls in window_texts(self.build):
            if title == "Vantorel" and any(control[0] == CANCEL_BUTTON for control in controls):
                return {control[0]: control for control in controls}
        return None

    def in_ready_state(self):
        """Whether the window shows its ready picture: OK and Cancel are hidden only then."""
        controls = self.controls()
        return (controls is not None and not controls[OK_BUTTON][1] and
                not controls[CANCEL_BUTTON][1])

    def wait(self, timeout=60):
        """The exit code, or None when the launcher still runs after `timeout` seconds."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def log(self):
        try:
            with open(os.path.join(self.folder, "launcher.log"), "rb") as f:
                return f.read().decode("cp1252", "replace")
        except OSError:
            return ""


def windows_path(path):
    """The launcher's (Wine's) name of a host path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def game_command_line(windows_game, lobby):
    """The command line the launcher gives the game installed in `windows_game` (a Windows
    path) for the sample game's settings and `lobby`."""
    return (f'"{windows_game}\\Vantorel.exe" +Service "Ostrelle_JPN" '
            f'+ServerDomain "{lobby}" +ServerPort 13000')


def recorded_command_line(folder, timeout=10):
    """What the stand-in game (or updater) in `folder` recorded in command_line.txt, once it has
    written it; None when nothing came. (The stand-in renames the file into place whole.)"""
    path = os.path.join(folder, "command_line.txt")
    if not wait_until(lambda: os.path.exists(path), timeout):
        return None
    with open(path, "rb") as f:
        return f.read().decode()


def wait_until(condition, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


def wait_for(probe, timeout, step=0.1):
    """The first answer of `probe` that is not None, or None after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        answer = probe()
        if answer is not None or time.monotonic() >= deadline:
            return answer
        time.sleep(step)
