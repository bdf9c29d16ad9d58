#!/usr/bin/env python3
"""Runs each fuzz target of a build over its seeds, with a temporary folder of
its own as TMPDIR, and checks that the target leaves nothing in it: the device
roots the targets make for their files go when the target ends.

Usage: fuzz_roots_test.py SOURCE_DIR BUILD_BIN_DIR
"""
import glob
import os
import subprocess
import sys
import tempfile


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
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
