#!/usr/bin/env python3
"""Checks that the README quotes the example files exactly.

    check_readme.py SOURCE_ROOT [--update]

A quote in README.md is a line `<!-- quote: PATH -->` followed by a fenced code block; the
block must equal the file PATH (relative to the source root). Every example program
(examples/*.cpp other than make_recordings.cpp, examples/*.py other than the checkers) and
every expected-output file must be
quoted at least once, so a guide cannot fall out of the README unnoticed. With --update the
quotes are rewritten from the files instead (review the result before committing).
"""
import glob
import os
import re
import sys

QUOTE = re.compile(r"^<!-- quote: (\S+) -->\n```[^\n]*\n(.*?)^```$", re.M | re.S)


def main():
    root = sys.argv[1]
    readme_path = os.path.join(root, "README.md")
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    if sys.argv[2:] == ["--update"]:
        def fresh(match):
            with open(os.path.join(root, match.group(1)), encoding="utf-8") as f:
                body = f.read()
            start, end = match.start(2) - match.start(0), match.end(2) - match.start(0)
            return match.group(0)[:start] + body + match.group(0)[end:]
        readme = QUOTE.sub(fresh, readme)
        with open(readme_path, "w", encoding="utf-8") as f:
            f.write(readme)
    quoted = set()
    faults = []
    for match in QUOTE.finditer(readme):
        path, block = match.group(1), match.group(2)
        quoted.add(path)
        try:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                content = f.read()
        except OSError:
            faults.append(f"README quotes {path}, which does not exist")
            continue
        if block != content:
            faults.append(f"README's quote of {path} differs from the file")
    markers = readme.count("<!-- quote:")
    if markers != len(list(QUOTE.finditer(readme))):
        faults.append("a quote marker is not followed directly by a fenced code block")
    wanted = [p for p in glob.glob(os.path.join(root, "examples", "*.cpp"))
              if not p.endswith("make_recordings.cpp")]
    wanted += glob.glob(os.path.join(root, "examples", "*.py"))
    wanted = [p for p in wanted if not os.path.basename(p).startswith("check_")]
    wanted += glob.glob(os.path.join(root, "examples", "expected", "*.txt"))
    for path in sorted(os.path.relpath(p, root) for p in wanted):
        if path not in quoted:
            faults.append(f"README does not quote {path}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
