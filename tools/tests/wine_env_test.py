"""The Wine environment of the scripts (tools/lib/wine-env.sh) as its users meet it: the session
of the tests and the demo (tools/lib/wine-session.sh), the benchmarks' session (no display), and
ctest's emulator (cmake/wine-run.sh.in, configured here the way the build configures it).

The loader and the server are stand-ins (VEX_WINE, VEX_WINESERVER) that record each call with the
prefix it was made for; the stand-in wineboot without -i leaves a child holding its standard
output, as Wine's background services do. No Wine runs, so a case takes a fraction of a second.

Runs on its own: python3 tools/tests/wine_env_test.py (VEX_SOURCE_DIR may name the source tree).
"""
import os
import signal
import stat
import subprocess
import tempfile
import unittest

SOURCE = os.path.abspath(
    os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")))
WINE_ENV = os.path.join(SOURCE, "tools", "lib", "wine-env.sh")
WINE_SESSION = os.path.join(SOURCE, "tools", "lib", "wine-session.sh")
WINE_RUN_IN = os.path.join(SOURCE, "cmake", "wine-run.sh.in")

LOADER = """#!/bin/sh
echo "wine $WINEPREFIX $*" >>"$STAND_IN_LOG"
if [ "$*" = wineboot ]; then
  # The prefix's services outlive wineboot and keep its standard output open.
  sleep 30 &
  echo $! >>"$STAND_IN_LINGERING"
fi
if [ "$1" = env ]; then
  for name in WINEPREFIX WINEDEBUG WINEDLLOVERRIDES LC_ALL; do
    eval "echo $name=\\$$name"
  done
fi
"""
SERVER = """#!/bin/sh
echo "server $WINEPREFIX $*" >>"$STAND_IN_LOG"
"""


class WineEnvironmentTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name
        self.log = os.path.join(self.scratch, "calls.log")
        self.lingering = os.path.join(self.scratch, "lingering.pids")
        self.addCleanup(self.end_lingering)
        self.environment = {
            "PATH": os.environ["PATH"],
            "HOME": self.scratch,
            "STAND_IN_LOG": self.log,
            "STAND_IN_LINGERING": self.lingering,
            "VEX_WINE": self.stand_in("wine64", LOADER),
            "VEX_WINESERVER": self.stand_in("wineserver64", SERVER),
        }

    def stand_in(self, name, text):
        path = os.path.join(self.scratch, name)
        with open(path, "w") as out:
            out.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def end_lingering(self):
        if os.path.exists(self.lingering):
            for pid in open(self.lingering).read().split():
                try:
                    os.kill(int(pid), signal.SIGTERM)
                except ProcessLookupError:
                    pass

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()

    def run_script(self, command, timeout=10, **environment):
        return subprocess.run(command, env=dict(self.environment, **environment),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=timeout, cwd=self.scratch)

    def session(self, prefix, *command):
        return self.run_script([WINE_SESSION, prefix, *command])

    def test_a_prefix_is_prepared_once_and_tuned_for_gui_programs_only_by_a_display_session(self):
        tests_prefix = os.path.join(self.scratch, "tests")
        self.session(tests_prefix, "true")
        first = self.calls()
        self.assertIn(f"wine {tests_prefix} wineboot -i", first)
        self.assertTrue(any("X11 Driver" in call and "Managed" in call for call in first), first)
        self.assertTrue(os.path.exists(os.path.join(tests_prefix, ".vex-ready")))

        os.remove(self.log)
        self.session(tests_prefix, "true")
        again = self.calls()
        self.assertNotIn(f"wine {tests_prefix} wineboot -i", again)
        self.assertFalse(any("reg add" in call for call in again), again)
        # Every session still starts the services itself, off its command's output.
        self.assertIn(f"wine {tests_prefix} wineboot", again)

        os.remove(self.log)
        bench_prefix = os.path.join(self.scratch, "bench")
        self.run_script(["bash", "-c", 'source "$1"; vex_wine_start_session "$2"; '
                         'vex_wine_stop_session', "bash", WINE_ENV, bench_prefix])
        bench = self.calls()
        self.assertIn(f"wine {bench_prefix} wineboot -i", bench)
        self.assertFalse(any("reg add" in call for call in bench), bench)

    def test_the_server_lives_exactly_as_long_as_the_session_whatever_its_command_does(self):
        prefix = os.path.join(self.scratch, "prefix")
        for command, status in ((["true"], 0), (["false"], 1), (["sh", "-c", "exit 5"], 5)):
            with self.subTest(command=command):
                if os.path.exists(self.log):
                    os.remove(self.log)
                marker = f"wine {prefix} ran"
                result = self.session(prefix, "sh", "-c",
                                      f'echo "{marker}" >>"$STAND_IN_LOG"; "$@"', "sh", *command)
                self.assertEqual(result.returncode, status, result.stdout)
                calls = self.calls()
                started = calls.index(f"server {prefix} -p")
                ran = calls.index(marker)
                # A left-over server is ended before the new one starts; the session's own one
                # ends after the command, whatever its status.
                self.assertIn(f"server {prefix} -k", calls[:started])
                self.assertEqual(calls[-1], f"server {prefix} -k")
                self.assertLess(started, ran)

    def test_the_commands_output_reaches_its_reader_while_the_services_linger(self):
        # A reader that waits for the end of the output, as ctest does, must not wait for the
        # services the session started.
        result = self.session(os.path.join(self.scratch, "prefix"), "echo", "done")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.splitlines()[-1], "done")

    def test_a_stop_without_a_start_ends_no_server(self):
        # As an exit trap set before the session's start runs it: WINEPREFIX may name another
        # prefix, or none (then Wine would end the server of ~/.wine).
        for prefix in ("", os.path.join(self.scratch, "someone-elses")):
            with self.subTest(prefix=prefix):
                result = self.run_script(["bash", "-c", 'source "$1"; vex_wine_stop_session',
                                          "bash", WINE_ENV], WINEPREFIX=prefix)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(self.calls(), [])

    def emulator(self, prefix):
        """cmake/wine-run.sh.in configured as the build configures it, for the build prefix
        `prefix`."""
        with open(WINE_RUN_IN) as template:
            text = template.read()
        self.assertIn("@PROJECT_SOURCE_DIR@", text)
        return self.stand_in("wine-run.sh", text.replace("@PROJECT_SOURCE_DIR@", SOURCE)
                             .replace("@VEX_WINEPREFIX@", prefix))

    def test_the_emulator_runs_under_plain_sh_with_the_tests_locale_and_wine_traces_on_demand(self):
        prefix = os.path.join(self.scratch, "build", "wineprefix")
        emulator = self.emulator(prefix)
        cases = [
            ({}, "C.UTF-8", "-all"),
            ({"VEX_WINE_LOCALE": "ja_JP.UTF-8"}, "ja_JP.UTF-8", "-all"),
            # A locale of the caller's own never leaks into a test program.
            ({"LC_ALL": "de_DE.UTF-8"}, "C.UTF-8", "-all"),
            ({"WINEDEBUG": "+loaddll"}, "C.UTF-8", "+loaddll"),
        ]
        for settings, locale, debug in cases:
            with self.subTest(settings=settings):
                # /bin/sh, as the build runs it: a bash-only line in wine-env.sh fails here.
                result = self.run_script(["sh", emulator, "env"], **settings)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(result.stdout.splitlines(), [
                    f"WINEPREFIX={prefix}", f"WINEDEBUG={debug}",
                    "WINEDLLOVERRIDES=mscoree,mshtml=", f"LC_ALL={locale}"])

    def test_inside_a_session_the_emulator_runs_in_the_sessions_prefix_not_the_builds(self):
        # A shard of the win64 tests runs them in a copy of the build's prefix, with its own server;
        # a program started in the build's prefix would start a second server and meet none of the
        # shard's windows.
        build_prefix = os.path.join(self.scratch, "build", "wineprefix")
        shard_prefix = os.path.join(self.scratch, "shard", "wineprefix")
        emulator = self.emulator(build_prefix)
        inside = self.session(shard_prefix, "sh", emulator, "env")
        self.assertEqual(inside.returncode, 0, inside.stdout)
        self.assertIn(f"WINEPREFIX={shard_prefix}", inside.stdout.splitlines())
        # Outside any session (a stray WINEPREFIX of the caller's is no session) the build's own.
        outside = self.run_script(["sh", emulator, "env"], WINEPREFIX=shard_prefix)
        self.assertIn(f"WINEPREFIX={build_prefix}", outside.stdout.splitlines())


if __name__ == "__main__":
    unittest.main()
