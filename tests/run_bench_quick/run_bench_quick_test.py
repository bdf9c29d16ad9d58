#!/usr/bin/env python3
"""Runs tools/run-bench-quick.py on a build folder holding one stand-in
benchmark program, which lists its cases and reports those the filter names
as the table says, and expects it to pass a sound program and to name each
fault of the others.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOL = os.path.join(TOP, "tools", "run-bench-quick.py")

# Prints its listing for --benchmark_list_tests (exit 1 without one), else
# writes the cases its filter matches to its --benchmark_out and ends with
# its status.
PROGRAM = """#!{python}
import json, re, sys
LISTING = json.loads({listing!r})
CASES = json.loads({cases!r})
args = sys.argv[1:]
if "--benchmark_list_tests" in args:
    if LISTING is None:
        sys.exit(1)
    print("\\n".join(LISTING))
    sys.exit(0)
value = lambda flag: next(a.split("=", 1)[1] for a in args if a.startswith(flag + "="))
ran = [dict(name=name, run_name=name, **fields) for name, fields in CASES if re.search(value("--benchmark_filter"), name)]
with open(value("--benchmark_out"), "w") as out:
    json.dump({{"benchmarks": ran}}, out)
sys.exit({status})
"""

# A family's first case is its smallest; a larger one fails here, so a run
# of more than the first case shows. The table at the end is no case.
LISTING = ["BM_Load/10", "BM_Load/1000", "BM_Start", "", "Rows   Seconds"]
SOUND = [
    ("BM_Load/10", {"runs": 1, "ratio": 0.5}),
    ("BM_Load/1000", {"error_occurred": True, "error_message": "a larger size ran"}),
    ("BM_Start", {"runs": 2, "upload_runs": 1}),
]


def changed(name, **fields):
    return [(n, dict(f, **fields) if n == name else f) for n, f in SOUND]


# (what, listing, cases reported, exit status, the line the tool must print
# for the program: "ok" or the fault)
CASES = [
    ("a sound program", LISTING, SOUND, 0, "ok"),
    ("a case that reports an error", LISTING,
     changed("BM_Start", error_occurred=True, error_message="the peer did not start"), 0,
     "BM_Start: the peer did not start"),
    ("a case that gave no run", LISTING, changed("BM_Load/10", runs=0), 0, "BM_Load/10: runs is 0"),
    ("a named run counter at 0", LISTING, changed("BM_Start", upload_runs=0), 0, "BM_Start: upload_runs is 0"),
    ("a ratio of nothing to nothing", LISTING, changed("BM_Load/10", ratio=float("nan")), 0,
     "BM_Load/10: ratio is nan"),
    ("a program that ends with an error", LISTING, SOUND, 3, "ended with status 3"),
    ("a case the program did not run", LISTING, SOUND[:2], 0, "BM_Start: not run"),
    ("a program that cannot list its cases", None, SOUND, 0, "cannot list its benchmarks"),
]


# Lists one case, then starts a peer that writes its pid to PIDFILE and
# waits for it without end, as a benchmark stuck on a peer would. A shell
# script, so that the peer is up well within the tool's bound on a loaded
# machine (a Python stand-in's start took longer than 2 s there).
HANGING = """#!/bin/sh
case " $* " in *" --benchmark_list_tests"*) echo BM_Stuck; exit 0;; esac
sh -c 'echo $$ > {pidfile}; exec sleep 600' &
wait
"""


def run_tool(build, name, listing, cases, status, text=PROGRAM, env=None, **fields):
    """The tool's run on BUILD holding the stand-in as bin/NAME."""
    os.makedirs(os.path.join(build, "bin"))
    program = os.path.join(build, "bin", name)
    with open(program, "w", encoding="utf-8") as f:
        f.write(text.format(python=sys.executable, listing=json.dumps(listing), cases=json.dumps(cases),
                            status=status, **fields))
    os.chmod(program, 0o755)
    return subprocess.run([sys.executable, TOOL, build], capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, **(env or {})))


def gone(pid):
    """The process has ended (a zombie nobody reaped counts as ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


class RunBenchQuickTest(unittest.TestCase):
    def test_each_fault_is_named(self):
        for what, listing, cases, status, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as build:
                run = run_tool(build, "bench_Standin", listing, cases, status)
                lines = [line.strip() for line in run.stdout.splitlines()]
                self.assertTrue(lines and lines[0].startswith("bench_Standin"), run.stdout + run.stderr)
                if expected == "ok":
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertTrue(lines[0].endswith("ok"), run.stdout)
                    self.assertEqual(len(lines), 2, run.stdout)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout)
                    self.assertTrue(lines[0].endswith("FAILED"), run.stdout)
                    self.assertIn(expected, "\n".join(lines[1:]))

    def test_the_slowest_programs_cases_run_apart_and_a_fault_is_still_named(self):
        # bench_Startup's cases each run in a process of their own.
        with tempfile.TemporaryDirectory() as build:
            run = run_tool(build, "bench_Startup", LISTING,
                           changed("BM_Start", error_occurred=True, error_message="the peer did not start"), 0)
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertRegex(run.stdout, r"(?m)^bench_Startup BM_Load +[0-9.]+ s .* ok$")
        self.assertRegex(run.stdout, r"(?m)^bench_Startup BM_Start +[0-9.]+ s .* FAILED\n +BM_Start: the peer did not")
        self.assertIn("1 benchmark programs in", run.stdout)

    def test_a_program_past_its_bound_is_killed_with_the_peers_it_started(self):
        with tempfile.TemporaryDirectory() as build:
            pidfile = os.path.join(build, "peer.pid")
            run = run_tool(build, "bench_Stuck", None, None, 0, text=HANGING, pidfile=pidfile,
                           env={"TESSEL_BENCH_QUICK_SECONDS": "4"})
            with open(pidfile) as f:
                peer = int(f.read())
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn("still running after 4 s", run.stdout)
        deadline = time.monotonic() + 10
        while not gone(peer) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not gone(peer):
            os.kill(peer, 9)
            self.fail(f"the peer {peer} outlived the program the tool killed")


if __name__ == "__main__":
    unittest.main()
