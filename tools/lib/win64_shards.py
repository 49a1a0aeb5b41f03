"""The bookkeeping of tools/lib/win64-shards.sh, which runs the win64 tests as shards side by side:
which tests each shard runs, and what the shards left behind, told as one run.

    python3 win64_shards.py plan BUILD WORK SHARDS
        splits the tests that `ctest --show-only=json-v1` listed for BUILD (WORK/tests.json, in
        ctest's numbering) into SHARDS shards of about equal time, and lays out WORK/<n>/ for
        each shard that got tests: a CTestTestfile.cmake that reads BUILD's tests (so that ctest
        keeps the shard's records in WORK/<n>/Testing, not BUILD's), the numbers of its tests for
        `ctest -I` and their names. Prints the shard numbers, one a line.
    python3 win64_shards.py report BUILD WORK
        prints each shard's summary and the output of each failed test, keeps the times the
        shards measured in BUILD/test-times.txt (the next plan uses them) and writes BUILD's list
        of failed tests (for ctest --rerun-failed). Exits 1 when a test failed or a shard did not
        finish its run.

The times are the shards' own (their ctest's JUnit report), one "seconds<TAB>name" line a test:
ctest's CTestCostData.txt cannot serve, since a run of one test at a time (every shard's, and a
developer's in a session) stores the test's time divided by its number of runs there. A test
without a time counts as long as the average one; with no times at all (a fresh build) the split
is by count, in the tests' order.
"""
import html
import json
import os
import re
import statistics
import sys

LISTING = "tests.json"  # ctest --show-only=json-v1 of BUILD, written by win64-shards.sh
TIMES = "test-times.txt"
FAILED_LIST = os.path.join("Testing", "Temporary", "LastTestsFailed.log")
TEST_NUMBERS = "tests"  # the -I file of a shard: "0,0,0,n,n,..." (no range, the numbers only)
NAMES = "names"
LOG = "log"
RESULTS = "junit.xml"  # ctest --output-junit of a shard
# Tests that name the same fixture or resource lock run in one shard.
SHARED_PROPERTIES = ("FIXTURES_SETUP", "FIXTURES_REQUIRED", "FIXTURES_CLEANUP", "RESOURCE_LOCK")
# Shown of a shard that ended without ctest's summary (its session did not start, say).
TAIL_LINES = 40
# A test case of ctest's JUnit report. Read line by line rather than as XML: the tests' output
# in it may hold bytes that are no XML.
TEST_CASE = re.compile(r'\s*<testcase name="([^"]*)" classname="[^"]*" time="([^"]*)" '
                       r'status="([^"]*)"')
PASSING_STATUSES = ("run", "disabled")


class Test:
    def __init__(self, number, name, shares):
        self.number = number
        self.name = name
        self.shares = shares  # {"fixture NAME" or "lock NAME"} it shares with other tests


def tests_of(listing):
    """[Test] in ctest's numbering (1 up, the order of --show-only) from its JSON listing."""
    tests = []
    for number, entry in enumerate(listing["tests"], 1):
        shares = set()
        for prop in entry.get("properties", []):
            if prop["name"] in SHARED_PROPERTIES:
                kind = "lock" if prop["name"] == "RESOURCE_LOCK" else "fixture"
                shares.update(f"{kind} {value}" for value in prop["value"])
        tests.append(Test(number, entry["name"], shares))
    return tests


def read_times(path):
    """{test name: seconds} of a times file; empty when there is none."""
    times = {}
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return times
    for line in lines:
        seconds, _, name = line.partition("\t")
        if name:
            times[name] = float(seconds)
    return times


def write_times(path, times):
    with open(path, "w") as f:
        f.write("".join(f"{seconds:.3f}\t{name}\n" for name, seconds in sorted(times.items())))


def groups_of(tests):
    """Lists of tests that must run in one shard: those of a fixture together (ctest adds a
    fixture's set-up tests to any run of a test that requires it, and they may share files), those
    of a resource lock together (they write in one place outside their own folders), every other
    test alone. In the order of each group's first test."""
    parent = list(range(len(tests)))

    def root(index):
        while parent[index] != index:
            index = parent[index]
        return index

    first_sharing = {}
    for index, test in enumerate(tests):
        for shared in test.shares:
            first_sharing.setdefault(shared, index)
            # The earlier test's root stays the root: a group is known by its first test.
            a, b = root(index), root(first_sharing[shared])
            parent[max(a, b)] = min(a, b)
    groups = {}
    for index, test in enumerate(tests):
        groups.setdefault(root(index), []).append(test)
    return list(groups.values())


def split(tests, times, shards):
    """[[Test] of each shard]: the groups, longest first, each to the shard with the least time
    so far; a group's time is its tests' measured times."""
    unknown = statistics.mean(times.values()) if times else 1.0
    groups = groups_of(tests)
    weighted = sorted(((sum(times.get(t.name, unknown) for t in g), g[0].number, g)
                       for g in groups), key=lambda item: (-item[0], item[1]))
    loads = [0.0] * shards
    plan = [[] for _ in range(shards)]
    for weight, _, group in weighted:
        lightest = loads.index(min(loads))
        loads[lightest] += weight
        plan[lightest].extend(group)
    for tests_of_shard in plan:
        tests_of_shard.sort(key=lambda t: t.number)
    return plan


def lay_out(build, work, plan):
    """WORK/<n>/ for each shard that has tests; their numbers n (1 up)."""
    laid = []
    for number, tests in enumerate(plan, 1):
        if not tests:
            continue
        folder = os.path.join(work, str(number))
        os.makedirs(folder)
        with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
            f.write(f'# The tests of {build}, run by one shard of tools/lib/win64-shards.sh.\n'
                    f'subdirs("{build}")\n')
        with open(os.path.join(folder, TEST_NUMBERS), "w") as f:
            f.write("0,0,0," + ",".join(str(t.number) for t in tests) + "\n")
        with open(os.path.join(folder, NAMES), "w") as f:
            f.write("".join(t.name + "\n" for t in tests))
        laid.append(number)
    return laid


def plan_command(build, work, shards, listing):
    plan = split(tests_of(listing), read_times(os.path.join(build, TIMES)), shards)
    for number in lay_out(build, work, plan):
        print(number)
    return 0


class Shard:
    """What one shard left in WORK/<n>: the tests it was given, its log and ctest's report."""

    def __init__(self, folder):
        self.folder = folder
        self.number = os.path.basename(folder)
        with open(os.path.join(folder, NAMES)) as f:
            self.names = f.read().splitlines()
        self.log = self.lines_of(LOG)
        # [(name, seconds, status)] of the tests that ran.
        self.results = []
        for line in self.lines_of(RESULTS):
            found = TEST_CASE.match(line)
            if found:
                name, seconds, status = found.groups()
                self.results.append((html.unescape(name), float(seconds), status))
        self.failed = [name for name, _, status in self.results
                       if status not in PASSING_STATUSES]

    def lines_of(self, name):
        try:
            with open(os.path.join(self.folder, name), errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def summary(self):
        """ctest's closing lines (from "N% tests passed" on), or None when it never got there."""
        for index, line in enumerate(self.log):
            if re.match(r"\d+% tests passed", line):
                return self.log[index:]
        return None

    def output_of(self, name):
        """The lines ctest printed for the test `name`: its result line and its output."""
        result = re.compile(r"\s*\d+/\d+ Test\s+#\d+: " + re.escape(name) + r" ")
        next_entry = re.compile(r"\s*(Start\s+\d+: |\d+/\d+ Test\s+#\d+: )|\d+% tests passed")
        lines, inside = [], False
        for line in self.log:
            if inside and next_entry.match(line):
                break
            inside = inside or bool(result.match(line))
            if inside:
                lines.append(line)
        return lines


def shards_in(work):
    return [Shard(os.path.join(work, entry)) for entry in
            sorted((e for e in os.listdir(work) if e.isdigit()), key=int)]


def keep_records(build, shards, tests):
    """Keeps the times the shards measured in BUILD/test-times.txt and writes the failed tests
    where ctest --rerun-failed looks for them, as one run over all of them would; the failed
    tests' names."""
    times_file = os.path.join(build, TIMES)
    times = read_times(times_file)
    failed = []
    for shard in shards:
        times.update((name, seconds) for name, seconds, _ in shard.results)
        failed += shard.failed
    write_times(times_file, times)
    failed_list = os.path.join(build, FAILED_LIST)
    numbers = {test.name: test.number for test in tests}
    if failed:
        os.makedirs(os.path.dirname(failed_list), exist_ok=True)
        with open(failed_list, "w") as f:
            f.write("".join(f"{numbers[name]}:{name}\n" for name in failed if name in numbers))
    elif os.path.exists(failed_list):
        os.remove(failed_list)
    return failed


def report_shard(shard, out):
    """Prints what a shard's run came to; whether all its tests ran and passed."""
    summary = shard.summary()
    out.write(f"== shard {shard.number}: {len(shard.names)} tests, log {shard.folder}/{LOG}\n")
    if summary is None:
        out.write("the shard did not finish its run; the end of its log:\n")
        out.write("".join(line + "\n" for line in shard.log[-TAIL_LINES:]))
        return False
    for name in shard.failed:
        out.write("".join(line + "\n" for line in shard.output_of(name)))
    out.write("".join(line + "\n" for line in summary if line.strip()))
    return not shard.failed


def report_command(build, work, listing, out=sys.stdout):
    shards = shards_in(work)
    if not shards:
        out.write(f"win64 shards: no shard ran in {work}\n")
        return 1
    passed = [report_shard(shard, out) for shard in shards]
    failed = keep_records(build, shards, tests_of(listing))
    if failed:
        out.write("win64 shards: failed tests: " + ", ".join(failed) + "\n")
    if not all(passed) or failed:
        return 1
    out.write(f"win64 shards: all {sum(len(s.names) for s in shards)} tests passed in "
              f"{len(shards)} shards\n")
    return 0


def main(argv):
    command, build, work = argv[1], os.path.abspath(argv[2]), os.path.abspath(argv[3])
    with open(os.path.join(work, LISTING)) as f:
        listing = json.load(f)
    if command == "plan":
        return plan_command(build, work, int(argv[4]), listing)
    if command == "report":
        return report_command(build, work, listing)
    raise SystemExit(f"win64_shards.py: unknown command {command}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
