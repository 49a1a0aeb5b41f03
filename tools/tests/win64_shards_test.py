"""tools/lib/win64-shards.sh, the win64 tests in shards side by side: each test runs once, in its
shard's own copy of the prefix; a fixture's tests stay together; a failed test or a shard that
cannot run fails the run and is told; the times measured go back to the build for the next split.

The runner itself runs, copied into a scratch tree with real ctest and setsid, on a build folder
written by hand (a CTestTestfile.cmake of small shell tests). Its neighbours private-network.sh,
virtual-display.sh and wine-session.sh are stand-ins that pass on to the command they wrap (the
session one exports its prefix as the real one does), and the wineserver is a stand-in too.
The split itself (tools/lib/win64_shards.py) is checked on its own in SplitTest.

Run by ctest (native); VEX_SOURCE_DIR names the source tree.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(
    os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")))
LIB = os.path.join(SOURCE, "tools", "lib")
sys.path.insert(0, LIB)

import win64_shards  # noqa: E402

PASS_ON = '#!/usr/bin/env bash\nexec "$@"\n'
# The session of a shard whose prefix is named in $SESSION_FAILS cannot start, as when its
# server or display is refused.
SESSION = """#!/usr/bin/env bash
prefix=$1
shift
if [[ -n ${SESSION_FAILS:-} && $prefix == *"$SESSION_FAILS"* ]]; then
  echo "wine: the session of $prefix could not start" >&2
  exit 1
fi
export VEX_WINE_SESSION_PREFIX=$prefix
exec "$@"
"""
# Each test appends "name prefix" to ran.log.
RECORD = 'echo "{name} $VEX_WINE_SESSION_PREFIX" >>"{log}"'
# Two tests that each wait for the other: they pass only when run side by side.
MEET = 'touch "{here}"; for i in $(seq 200); do [ -e "{there}" ] && exit 0; sleep 0.05; done; exit 1'


class Win64ShardsTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.root = scratch.name
        lib = os.path.join(self.root, "tools", "lib")
        os.makedirs(lib)
        for name in ("win64-shards.sh", "win64_shards.py", "wine-env.sh"):
            shutil.copy2(os.path.join(LIB, name), lib)
        for name in ("private-network.sh", "virtual-display.sh"):
            self.script(os.path.join(lib, name), PASS_ON)
        self.script(os.path.join(lib, "wine-session.sh"), SESSION)
        self.server = self.script(os.path.join(self.root, "wineserver"), "#!/bin/sh\n")
        self.build = os.path.join(self.root, "build")
        self.prefix = os.path.join(self.build, "wineprefix")
        os.makedirs(self.prefix)
        with open(os.path.join(self.prefix, ".vex-ready"), "w"):
            pass
        self.ran_log = os.path.join(self.root, "ran.log")
        self.tests = []

    @staticmethod
    def script(path, text):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def add(self, name, command=None, **properties):
        """A test of the hand-written build: records itself, then runs `command`."""
        line = RECORD.format(name=name, log=self.ran_log)
        if command:
            line += "; " + command
        self.tests.append((name, line, properties))

    def write_build(self, times=None):
        lines = []
        for name, command, properties in self.tests:
            lines.append(f'add_test([=[{name}]=] "/bin/sh" "-c" [=[{command}]=])')
            if properties:
                settings = " ".join(f'{key} "{value}"' for key, value in properties.items())
                lines.append(f"set_tests_properties([=[{name}]=] PROPERTIES {settings})")
        with open(os.path.join(self.build, "CTestTestfile.cmake"), "w") as f:
            f.write("\n".join(lines) + "\n")
        if times:
            win64_shards.write_times(os.path.join(self.build, win64_shards.TIMES), times)

    def run_shards(self, shards, **environment):
        env = dict(os.environ, VEX_WIN64_SHARDS=str(shards), VEX_WINESERVER=self.server,
                   **environment)
        env.pop("VEX_WINE_SESSION_PREFIX", None)
        return subprocess.run([os.path.join(self.root, "tools", "lib", "win64-shards.sh"),
                               self.build], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=120)

    def ran(self):
        """[(test name, the prefix it ran in)] in the order they ran."""
        with open(self.ran_log) as f:
            return [tuple(line.rsplit(" ", 1)) for line in f.read().splitlines()]

    def shard_prefix(self, number):
        return os.path.join(self.build, "shards", str(number), "wineprefix")

    def test_each_test_runs_once_in_its_shards_own_copy_of_the_prefix_side_by_side(self):
        for number in range(1, 6):
            self.add(f"plain{number}")
        meet = os.path.join(self.root, "meet")
        self.add("meet_a", MEET.format(here=meet + "-a", there=meet + "-b"))
        self.add("meet_b", MEET.format(here=meet + "-b", there=meet + "-a"))
        # The two longest tests go to different shards; the short ones fill up behind them.
        self.write_build(times={"meet_a": 50, "meet_b": 50,
                                **{f"plain{number}": 1 for number in range(1, 6)}})
        result = self.run_shards(2)
        self.assertEqual(result.returncode, 0, result.stdout)
        ran = self.ran()
        self.assertEqual(sorted(name for name, _ in ran), sorted(t[0] for t in self.tests))
        prefixes = {prefix for _, prefix in ran}
        self.assertEqual(prefixes, {self.shard_prefix(1), self.shard_prefix(2)})
        for prefix in prefixes:
            self.assertTrue(os.path.exists(os.path.join(prefix, ".vex-ready")),
                            "a copy of the prepared prefix")
        self.assertEqual(result.stdout.splitlines()[-1],
                         "win64 shards: all 7 tests passed in 2 shards")
        # Each shard's ctest keeps its records in the shard's folder, never in the build's.
        for number in (1, 2):
            self.assertTrue(os.path.exists(os.path.join(self.build, "shards", str(number),
                                                        "Testing", "Temporary", "LastTest.log")))

    def test_a_fixtures_tests_stay_in_one_shard_and_its_set_up_runs_once(self):
        self.add("set_up_1", FIXTURES_SETUP="pictures")
        for number in range(1, 5):
            self.add(f"plain{number}")
        self.add("set_up_2", FIXTURES_SETUP="pictures")
        self.add("compare", FIXTURES_REQUIRED="pictures")
        self.write_build()
        result = self.run_shards(3)
        self.assertEqual(result.returncode, 0, result.stdout)
        ran = self.ran()
        names = [name for name, _ in ran]
        self.assertEqual(sorted(names), sorted(t[0] for t in self.tests))
        fixture = {prefix for name, prefix in ran if name in ("set_up_1", "set_up_2", "compare")}
        self.assertEqual(len(fixture), 1, ran)
        self.assertGreater(names.index("compare"), names.index("set_up_2"))

    def test_a_failed_test_fails_the_run_and_is_named_with_its_output(self):
        self.add("fine1")
        self.add("broken", "echo 'the reason it broke'; exit 1")
        self.add("fine2")
        self.add("fine3")
        self.write_build()
        result = self.run_shards(2)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[-1], "win64 shards: failed tests: broken")
        self.assertIn("the reason it broke", lines)
        # Both shards' summaries, the one that passed too.
        self.assertIn("100% tests passed, 0 tests failed out of 2", lines)
        self.assertIn("50% tests passed, 1 tests failed out of 2", lines)
        # ctest --rerun-failed in the build finds it by its number there.
        with open(os.path.join(self.build, win64_shards.FAILED_LIST)) as f:
            self.assertEqual(f.read(), "2:broken\n")

    def test_a_shard_whose_session_cannot_start_fails_the_run_with_the_end_of_its_log(self):
        for number in range(1, 5):
            self.add(f"plain{number}")
        self.write_build()
        result = self.run_shards(2, SESSION_FAILS=os.path.join("shards", "2", "wineprefix"))
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn("the shard did not finish its run; the end of its log:", result.stdout)
        self.assertIn(f"wine: the session of {self.shard_prefix(2)} could not start",
                      result.stdout)

    def test_a_build_whose_tests_cannot_be_listed_or_that_has_none_fails_the_run(self):
        # Nothing run must never read as nothing failed.
        testfile = os.path.join(self.build, "CTestTestfile.cmake")
        for what, text in (("unreadable", 'add_test(broken "true"\n'), ("empty", "")):
            with self.subTest(what):
                with open(testfile, "w") as f:
                    f.write(text)
                result = self.run_shards(2)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertNotIn("passed", result.stdout)

    def test_the_times_the_shards_measured_split_the_next_run(self):
        # gtest's value-parameterised cases carry their parameter in their name, spaces and all.
        with_parameter = "cases/Case.Runs/one  # GetParam() = one file"
        self.add("slow_a", "sleep 1")
        self.add("quick")
        self.add("slow_b", "sleep 1")
        self.add(with_parameter)
        # A test the build no longer has keeps its time.
        self.write_build(times={"gone": 7})
        result = self.run_shards(2)
        self.assertEqual(result.returncode, 0, result.stdout)
        times = win64_shards.read_times(os.path.join(self.build, win64_shards.TIMES))
        self.assertEqual(set(times), {"gone", "slow_a", "quick", "slow_b", with_parameter})
        self.assertEqual(times["gone"], 7)
        for name in ("slow_a", "slow_b"):
            self.assertGreaterEqual(times[name], 0.9)
            self.assertLess(times[name], 5)
        self.assertLess(times["quick"], 0.5)

        # Without the times, slow_a and slow_b had shared one shard (each took every other
        # test); with them they go to different ones.
        result = self.run_shards(2)
        self.assertEqual(result.returncode, 0, result.stdout)
        for number in (1, 2):
            with open(os.path.join(self.build, "shards", str(number), "names")) as f:
                names = f.read().splitlines()
            self.assertEqual(len({"slow_a", "slow_b"} & set(names)), 1, names)


class SplitTest(unittest.TestCase):
    @staticmethod
    def listed(*names, fixtures=None):
        fixtures = fixtures or {}
        return [win64_shards.Test(number, name, {f"fixture {f}" for f in fixtures.get(name, ())})
                for number, name in enumerate(names, 1)]

    @staticmethod
    def names(plan):
        return [[test.name for test in shard] for shard in plan]


    def test_the_longest_tests_are_spread_first_and_the_short_ones_even_out_the_shards(self):
        tests = self.listed("a", "b", "c", "d", "e")
        plan = win64_shards.split(tests, dict(a=2, b=10, c=9, d=5, e=4), 2)
        self.assertEqual(self.names(plan), [["a", "b", "e"], ["c", "d"]])

    def test_a_test_never_timed_counts_as_long_as_the_average_one(self):
        tests = self.listed("a", "b", "new", "c")
        plan = win64_shards.split(tests, dict(a=10, b=1, c=1), 2)
        # The new test (4 s) joins the short ones, not the 10 s one.
        self.assertEqual(self.names(plan), [["a"], ["b", "new", "c"]])

    def test_without_any_times_the_tests_alternate_in_their_order(self):
        plan = win64_shards.split(self.listed("a", "b", "c", "d", "e"), {}, 2)
        self.assertEqual(self.names(plan), [["a", "c", "e"], ["b", "d"]])

    def test_tests_linked_through_fixtures_form_one_group_weighed_whole(self):
        # x and y share one fixture, y and z another: all three go together, their 6 s against
        # the 5 s test.
        fixtures = {"x": ["one"], "y": ["one", "two"], "z": ["two"]}
        tests = self.listed("x", "long", "y", "z", "short", fixtures=fixtures)
        plan = win64_shards.split(tests, dict(x=2, y=2, z=2, long=5, short=1), 2)
        self.assertEqual(self.names(plan), [["x", "y", "z"], ["long", "short"]])

    def test_a_resource_lock_groups_like_a_fixture_but_never_with_a_fixture_of_its_name(self):
        # As ctest lists them (--show-only=json-v1).
        listing = {"tests": [
            {"name": "window.a", "properties": [{"name": "RESOURCE_LOCK", "value": ["folder"]}]},
            {"name": "picture", "properties": [{"name": "FIXTURES_SETUP", "value": ["folder"]}]},
            {"name": "plain"},
            {"name": "window.b", "properties": [{"name": "RESOURCE_LOCK", "value": ["folder"]},
                                                {"name": "TIMEOUT", "value": 120.0}]},
            {"name": "compare",
             "properties": [{"name": "FIXTURES_REQUIRED", "value": ["folder"]}]},
        ]}
        groups = win64_shards.groups_of(win64_shards.tests_of(listing))
        self.assertEqual([[test.name for test in group] for group in groups],
                         [["window.a", "window.b"], ["picture", "compare"], ["plain"]])

    def test_more_shards_than_tests_leaves_the_rest_empty(self):
        plan = win64_shards.split(self.listed("a", "b"), {}, 4)
        self.assertEqual(sorted(map(len, plan)), [0, 0, 1, 1])


if __name__ == "__main__":
    unittest.main()
