#!/usr/bin/env python3
"""Runs cmake/TestPython.cmake as a configure does, in a scratch folder: the
tests' python3 link is made to the interpreter python3 leads to, and stays a
working interpreter when the configure runs again with the link's folder
first on the PATH (as make run does from a test or a benchmark).

Usage: test_python_link_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile


def configure(module, test_bin, path):
    return subprocess.run(["cmake", "-DTESSEL_TEST_BIN=" + test_bin, "-P", module],
                          env=dict(os.environ, PATH=path), capture_output=True, text=True, timeout=60)


def main(source):
    module = os.path.join(source, "cmake", "TestPython.cmake")
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        test_bin = os.path.join(scratch, "test-bin")
        link = os.path.join(test_bin, "python3")
        for path in (os.environ["PATH"], test_bin + os.pathsep + os.environ["PATH"]):
            ran = configure(module, test_bin, path)
            if ran.returncode != 0:
                failures.append(f"the configure with PATH={path} failed:\n{ran.stdout}{ran.stderr}")
                continue
            works = subprocess.run([link, "-c", "print('ok')"], capture_output=True, text=True, timeout=60)
            if works.stdout.strip() != "ok":
                failures.append(f"with PATH={path} the link leads to {os.path.realpath(link)}, "
                                f"no interpreter: {works.stderr.strip()}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
