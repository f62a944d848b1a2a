#!/usr/bin/env python3
"""Runs every command the README shows and compares what it prints.

usage: readme_check.py README VORN TAMSEL

Every fenced block whose info string is "console" is a transcript: a line
starting with "$ " is a command, the lines after it (up to the next command or
the end of the block) are what it prints, standard error merged into standard
output.  A line holding only "..." stands for any number of lines.  Timer
figures are masked on both sides the way the end-to-end cases mask them.

Commands run with bash in a scratch copy of the repository's examples/ folder
(so they may write files) with `vorn` and `tamsel` on PATH.  Since queries are
shown with `cat`, every query the README shows is a file that is also run.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MASKS = [
    (re.compile(r" +[0-9]+\.[0-9]{3} s$"), " <time> s"),
    (re.compile(r"^(Time on [^\t]*:\t)[0-9]+ ms\.$"), r"\1<ms> ms."),
]


def mask(line):
    for pattern, repl in MASKS:
        line = pattern.sub(repl, line)
    return line


def transcripts(text):
    """Yields (line number, command, expected lines) for each command."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```console":
            i += 1
            cmd = None
            expected = []
            while i < len(lines) and lines[i].strip() != "```":
                line = lines[i]
                if line.startswith("$ "):
                    if cmd is not None:
                        yield cmd_line, cmd, expected
                    cmd, cmd_line, expected = line[2:], i + 1, []
                elif cmd is not None:
                    expected.append(line)
                i += 1
            if cmd is not None:
                yield cmd_line, cmd, expected
        i += 1


def matches(expected, got):
    """Line match where "..." in expected takes any number of lines."""
    e = [mask(x) for x in expected]
    g = [mask(x) for x in got]
    # Dynamic programming over (position in expected, position in got).
    reach = {(0, 0)}
    for ei in range(len(e)):
        nxt = set()
        for (a, b) in reach:
            if a != ei:
                continue
            if e[ei] == "...":
                for k in range(b, len(g) + 1):
                    nxt.add((ei + 1, k))
            elif b < len(g) and g[b] == e[ei]:
                nxt.add((ei + 1, b + 1))
        reach = nxt
    return (len(e), len(g)) in reach


def main():
    readme, vorn, tamsel = sys.argv[1:4]
    root = os.path.dirname(os.path.abspath(readme))
    text = open(readme, encoding="utf-8").read()
    failures = 0
    count = 0
    with tempfile.TemporaryDirectory() as work:
        bindir = os.path.join(work, "bin")
        os.mkdir(bindir)
        os.symlink(os.path.abspath(vorn), os.path.join(bindir, "vorn"))
        os.symlink(os.path.abspath(tamsel), os.path.join(bindir, "tamsel"))
        shutil.copytree(os.path.join(root, "examples"), os.path.join(work, "examples"))
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
        for line_no, cmd, expected in transcripts(text):
            count += 1
            run = subprocess.run(["bash", "-c", cmd], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            got = run.stdout.decode("utf-8", "replace").split("\n")
            if got and got[-1] == "":
                got.pop()
            while expected and expected[-1] == "":
                expected.pop()
            if not matches(expected, got):
                failures += 1
                print(f"README line {line_no}: $ {cmd}")
                print("--- expected:")
                print("\n".join(expected))
                print("--- got:")
                print("\n".join(got))
    if count == 0:
        print("no transcripts found in", readme)
        return 1
    print(f"{count - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
