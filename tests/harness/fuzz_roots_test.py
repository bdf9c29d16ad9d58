#!/usr/bin/env python3
"""Runs each fuzz target of a build over its seeds, with a temporary folder of
its own as TMPDIR, and checks that the target leaves nothing in it: the device
roots the targets make for their files go when the target ends. A target
that makes one is also killed once its root is there, as libFuzzer's own
exit on a finding skips what a normal exit runs: the root goes then too.

Usage: fuzz_roots_test.py SOURCE_DIR BUILD_BIN_DIR
"""
import glob
import os
import signal
import subprocess
import sys
import tempfile
import time


def wait_until(fact, seconds):
    deadline = time.monotonic() + seconds
    while not fact():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def makes_root(source, name):
    with open(os.path.join(source, "tests", "fuzz", name + "Fuzz.cpp")) as code:
        return "fuzzDeviceRoot()" in code.read()


# Kills the target once its root is in the folder; true when the root then
# goes. libFuzzer runs at most a minute here, so a root it never makes ends it.
def root_goes_when_killed(target, seeds, name):
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as grown:
        args = [target, "-max_total_time=60", "-artifact_prefix=" + grown + "/", grown]
        args += [seeds] if os.path.isdir(seeds) else []
        run = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, TMPDIR=tmp))
        made = wait_until(lambda: os.listdir(tmp) or run.poll() is not None, 60) and os.listdir(tmp)
        run.send_signal(signal.SIGKILL)
        run.wait()
        gone = made and wait_until(lambda: not os.listdir(tmp), 30)
        print(("ok   " if gone else "FAIL ") + name + " killed: " +
              ("root made and removed" if gone else "left " + " ".join(os.listdir(tmp)) if made else "made no root"))
        return gone


def main(source, bin_dir):
    targets = sorted(glob.glob(os.path.join(bin_dir, "fuzz_*")))
    if not targets:
        print("no fuzz targets in " + bin_dir)
        return 1
    ok = True
    for target in targets:
        name = os.path.basename(target)[len("fuzz_"):]
        seeds = os.path.join(source, "tests", "fuzz", "corpus", name)
        # The first folder takes what the run finds; the seeds stay as they are.
        with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as grown:
            args = [target, "-runs=20", "-artifact_prefix=" + grown + "/", grown]
            args += [seeds] if os.path.isdir(seeds) else []
            run = subprocess.run(args, capture_output=True, text=True, timeout=300,
                                 env=dict(os.environ, TMPDIR=tmp))
            left = os.listdir(tmp)
            fine = run.returncode == 0 and not left
            print(("ok   " if fine else "FAIL ") + name + (" left " + " ".join(left) if left else ""))
            if run.returncode != 0:
                print(run.stderr[-3000:])
            ok = ok and fine
        if makes_root(source, name):
            ok = root_goes_when_killed(target, seeds, name) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
