#!/usr/bin/env python3
"""Runs every benchmark of a build once, quickly, so one that no longer does
its work fails.

    tools/run-bench-quick.py BUILD [NAME ...]   (NAME: bench_Startup or Startup)

Each bench_* program runs with TESSEL_BENCH_QUICK=1 (its repeated runs and
fixed iteration counts shrink to one or a few, bench/Quick.h) and only the
first case of each benchmark, which is its smallest size. A case fails when
the program ends with an error or a signal, when the case reports an error
(state.SkipWithError: a screen never drawn, a peer that did not start, a
result that is wrong), when it gave no run ("runs" counters at 0), or when a
counter is not a number (a ratio of nothing to nothing). Exit 1 when any
failed. Two programs run at once; the time each took is printed, wall and
CPU (its own and its children's: the figure a loaded machine does not
change).
"""
import concurrent.futures
import json
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

# A program still running after this long is killed with what it started.
PROGRAM_SECONDS = float(os.environ.get("TESSEL_BENCH_QUICK_SECONDS", "120"))
LANES = 2
# Started first, so the others share the second lane while it runs.
SLOWEST = {"bench_Startup"}
# The process groups running now, killed when the run is interrupted.
RUNNING, RUNNING_LOCK = set(), threading.Lock()


def first_case_of_each(program, env):
    listed = subprocess.run([program, "--benchmark_list_tests"], env=env, capture_output=True, text=True,
                            timeout=PROGRAM_SECONDS)
    if listed.returncode != 0:
        return None
    cases, seen = [], set()
    for line in listed.stdout.splitlines():
        # A program may print more than its cases (a table at its end).
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*(/[^\s]*)?", line):
            continue
        family = line.split("/")[0]
        if family not in seen:
            seen.add(family)
            cases.append(line)
    return cases


def faults_of(report):
    faults = []
    for case in report.get("benchmarks", []):
        name = case.get("name", "?")
        if case.get("error_occurred"):
            faults.append(f"{name}: {case.get('error_message', 'error')}")
            continue
        for key, value in case.items():
            if not isinstance(value, (int, float)) or isinstance(value, bool):
                continue
            if isinstance(value, float) and not math.isfinite(value):
                faults.append(f"{name}: {key} is {value}")
            elif (key == "runs" or key.endswith("_runs")) and value == 0:
                faults.append(f"{name}: {key} is 0")
    return faults


def run_timed(argv, env, stdout, stderr):
    """Runs argv to its end within PROGRAM_SECONDS: (status, CPU seconds of it
    and its children), or None for the status when it had to be killed:
    then with its process group, so the peers it started do not outlive it."""
    with RUNNING_LOCK:
        child = subprocess.Popen(argv, env=env, stdout=stdout, stderr=stderr, start_new_session=True)
        RUNNING.add(child.pid)
    deadline = time.monotonic() + PROGRAM_SECONDS
    try:
        while True:
            pid, status, used = os.wait4(child.pid, os.WNOHANG)
            if pid:
                child.returncode = os.waitstatus_to_exitcode(status)
                return child.returncode, used.ru_utime + used.ru_stime
            if time.monotonic() > deadline:
                os.killpg(child.pid, signal.SIGKILL)
                _, _, used = os.wait4(child.pid, 0)
                child.returncode = -9
                return None, used.ru_utime + used.ru_stime
            time.sleep(0.05)
    finally:
        with RUNNING_LOCK:
            RUNNING.discard(child.pid)


def kill_running():
    with RUNNING_LOCK:
        for pid in RUNNING:
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def run(program, env, cases):
    """The faults of one program's quick run of `cases`, and the CPU seconds
    it took."""
    pattern = "^(" + "|".join(re.escape(case) for case in cases) + ")$"
    with tempfile.NamedTemporaryFile(suffix=".json") as out, tempfile.TemporaryFile("w+") as printed:
        status, cpu = run_timed([program, "--benchmark_filter=" + pattern, "--benchmark_min_time=0",
                                 "--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                                env, printed, subprocess.STDOUT)
        if status is None:
            return [f"still running after {PROGRAM_SECONDS:g} s"], cpu
        faults = []
        if status != 0:
            printed.seek(0)
            faults.append(f"ended with status {status}:\n{printed.read()[-8000:]}")
        try:
            with open(out.name) as f:
                report = json.load(f)
        except (OSError, ValueError) as e:
            return faults + [f"no report: {e}"], cpu
        faults += faults_of(report)
        ran_names = {case.get("run_name", case.get("name")) for case in report.get("benchmarks", [])}
        faults += [f"{case}: not run" for case in cases if case not in ran_names]
        return faults, cpu


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bin_dir = os.path.join(sys.argv[1], "bin")
    wanted = ["bench_" + n.removeprefix("bench_") for n in sys.argv[2:]]
    programs = sorted(p for p in os.listdir(bin_dir) if p.startswith("bench_") and (not wanted or p in wanted))
    if not programs:
        sys.exit(f"no benchmarks in {bin_dir}")
    env = dict(os.environ, TESSEL_BENCH_QUICK="1")
    # The peers' interpreter as the tests have it (the build's test-bin), not
    # a version manager's shim that takes longer to start than the peer.
    test_bin = os.path.abspath(os.path.join(sys.argv[1], "test-bin"))
    if os.path.isdir(test_bin):
        env["TESSEL_TEST_PYTHON"] = os.path.join(test_bin, "python3")
        env["PATH"] = test_bin + os.pathsep + env.get("PATH", "")
    # Two at a time, the longest first: most of a quick run is waiting
    # (programs starting, peers coming up, files synced), not computing.
    # The slowest programs' cases run each in a process of their own, so
    # they share the lanes too.
    failed, cpu_total, began, lock = 0, 0.0, time.monotonic(), threading.Lock()
    runs = []
    for name in programs:
        cases = first_case_of_each(os.path.join(bin_dir, name), env) if name in SLOWEST else None
        if cases:
            runs[:0] = [(f"{name} {case.split('/')[0]}", name, [case]) for case in cases]
        else:
            runs.append((name, name, None))

    def one(job):
        nonlocal failed, cpu_total
        title, name, cases = job
        start = time.monotonic()
        cases = cases or first_case_of_each(os.path.join(bin_dir, name), env)
        faults, cpu = run(os.path.join(bin_dir, name), env, cases) if cases else (
            ["cannot list its benchmarks"], 0.0)
        with lock:
            print(f"{title:28} {time.monotonic() - start:6.1f} s  {cpu:6.1f} s CPU  "
                  f"{'FAILED' if faults else 'ok'}", flush=True)
            for fault in faults:
                print("    " + fault.replace("\n", "\n    "), flush=True)
            failed += bool(faults)
            cpu_total += cpu

    with concurrent.futures.ThreadPoolExecutor(max_workers=LANES) as lanes:
        try:
            list(lanes.map(one, runs))
        except KeyboardInterrupt:
            # The programs run in sessions of their own: Ctrl-C reaches only
            # this one.
            lanes.shutdown(cancel_futures=True, wait=False)
            kill_running()
            sys.exit(130)
    print(f"{len(programs)} benchmark programs in {time.monotonic() - began:.1f} s "
          f"({cpu_total:.1f} s CPU), {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
