#!/usr/bin/env python3
"""Runs a program and compares its standard output with an expected-output file.

    check_output.py EXPECTED PROGRAM [ARGS...]

Fails when the program fails or its output differs (the difference is shown). With
ZEVA_UPDATE_EXPECTED=1 in the environment the expected file is rewritten instead; review
the change, since the README quotes these files.
"""
import difflib
import os
import subprocess
import sys


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    expected_path, command = sys.argv[1], sys.argv[2:]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        print(f"{' '.join(command)} failed with exit code {run.returncode}", file=sys.stderr)
        print(run.stderr, file=sys.stderr)
        return 1
    if os.environ.get("ZEVA_UPDATE_EXPECTED") == "1":
        with open(expected_path, "w", encoding="utf-8") as f:
            f.write(run.stdout)
        print(f"rewrote {expected_path}")
        return 0
    with open(expected_path, encoding="utf-8") as f:
        expected = f.read()
    if run.stdout == expected:
        return 0
    sys.stdout.writelines(difflib.unified_diff(
        expected.splitlines(keepends=True), run.stdout.splitlines(keepends=True),
        fromfile=expected_path, tofile="output of " + " ".join(command)))
    return 1


if __name__ == "__main__":
    sys.exit(main())
