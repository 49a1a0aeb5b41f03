"""tools/test.sh's report: every step that fails is named and the run always ends with its closing
line, "tools/test.sh: all passed" or "tools/test.sh: FAILED" (then with a non-zero status).

The script itself runs, copied into a scratch tree whose neighbours are stand-ins: tools/setup.sh,
tools/fuzz.sh, cmake, ctest, the win64 tests' runner (win64-shards.sh) and the network wrapper
(private-network.sh, which passes on to the command it wraps). Each stand-in records its command line
and fails when it is the one the case names, so a failing build costs nothing and test.sh never
runs itself.

Run by ctest (native); VEX_SOURCE_DIR names the source tree.
"""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest
from dataclasses import dataclass, field

SOURCE = os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PASSED, FAILED = "tools/test.sh: all passed", "tools/test.sh: FAILED"

# Stand-ins: (path in the scratch tree, how many leading arguments a wrapper drops before running
# the rest, or None for a command that only records itself).
STAND_INS = [
    ("tools/setup.sh", None),
    ("tools/fuzz.sh", None),
    ("tools/lib/private-network.sh", 0),
    ("tools/lib/throwaway-keys.sh", None),
    ("tools/lib/win64-shards.sh", None),
    ("bin/cmake", None),
    ("bin/ctest", None),
]

STAND_IN = """#!/usr/bin/env bash
call="{name}${{*:+ $*}}"
echo "$call" >>"$STAND_IN_LOG"
[[ $call != "$STAND_IN_FAILS" ]] || exit 7
{wrap}
"""

BUILD_WIN64 = "cmake --build --preset win64"
TEST_WIN64 = "tools/lib/win64-shards.sh build/win64"
TEST_NATIVE = "ctest --preset native -j2"


@dataclass
class Case:
    what: str
    fails: str  # the command line of the stand-in that fails ("" for none)
    failed_steps: list = field(default_factory=list)
    ran: list = field(default_factory=list)  # commands that must still run
    not_ran: list = field(default_factory=list)  # commands that must not run


PRODUCT_KEYS = "tools/lib/throwaway-keys.sh build/win32/throwaway-keys"
CONFIGURE_PRODUCT = ("cmake --preset win32 "
                     "-DVEX_PUBLISHER_KEYS={root}/build/win32/throwaway-keys/publisher_keys.txt")

CASES = [
    Case("everything passes", "", [],
         ran=["cmake --build --preset fuzz", TEST_NATIVE, "tools/fuzz.sh --all 60", TEST_WIN64,
              PRODUCT_KEYS, CONFIGURE_PRODUCT]),
    # The product is configured keyed, with the key pair made just before.
    Case("the product's key pair cannot be made", PRODUCT_KEYS, ["build win32"],
         ran=[TEST_WIN64], not_ran=["cmake --build --preset win32", "ctest --preset win32"]),
    Case("a build fails", BUILD_WIN64, ["build win64"],
         ran=["cmake --build --preset native", TEST_NATIVE, "ctest --preset win32"],
         not_ran=[TEST_WIN64]),
    Case("a configuration step fails", "cmake --preset fuzz", ["build fuzz"],
         ran=[TEST_WIN64], not_ran=["cmake --build --preset fuzz", "tools/fuzz.sh --all 60"]),
    Case("a test step fails", TEST_NATIVE, ["test native"],
         ran=["tools/fuzz.sh --all 60", TEST_WIN64]),
    Case("the setup fails", "tools/setup.sh", ["setup"],
         not_ran=["cmake --preset win32", "ctest --preset win32"]),
]


def make_scratch_tree(root):
    os.makedirs(os.path.join(root, "tools"))
    shutil.copy2(os.path.join(SOURCE, "tools", "test.sh"), os.path.join(root, "tools"))
    for path, drops in STAND_INS:
        name = path if path.startswith("tools/") else os.path.basename(path)
        wrap = "" if drops is None else f'shift {drops}\nexec "$@"'
        target = os.path.join(root, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w") as f:
            f.write(STAND_IN.format(name=name, wrap=wrap))
        os.chmod(target, os.stat(target).st_mode | stat.S_IXUSR)


class TestScriptReportTest(unittest.TestCase):
    def test_every_failed_step_is_named_and_the_closing_line_always_comes(self):
        with tempfile.TemporaryDirectory() as root:
            make_scratch_tree(root)
            log = os.path.join(root, "calls.log")
            for case in CASES:
                with self.subTest(case.what):
                    open(log, "w").close()
                    environment = {key: value for key, value in os.environ.items()
                                   if not key.startswith("VEX_")}
                    environment.update(PATH=os.path.join(root, "bin") + os.pathsep +
                                       environment.get("PATH", ""),
                                       STAND_IN_LOG=log, STAND_IN_FAILS=case.fails)
                    run = subprocess.run(["bash", os.path.join(root, "tools", "test.sh")],
                                         env=environment, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT, text=True, timeout=60)
                    lines = run.stdout.splitlines()
                    with open(log) as f:
                        calls = f.read().splitlines()
                    report = f"output:\n{run.stdout}\ncalls:\n" + "\n".join(calls)
                    self.assertEqual(lines[-1:], [FAILED if case.fails else PASSED], report)
                    self.assertEqual(run.returncode != 0, bool(case.fails), report)
                    named = [line for line in lines if line.startswith("tools/test.sh: step ")]
                    self.assertEqual([f"tools/test.sh: step '{step}' failed"
                                      for step in case.failed_steps], named, report)
                    for call in case.ran:
                        self.assertIn(call.format(root=root), calls, report)
                    for call in case.not_ran:
                        self.assertNotIn(call.format(root=root), calls, report)


if __name__ == "__main__":
    unittest.main()
