#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/.

parse and run start from every program of the program tests and the examples;
prompt from the standard input of every program test, those programs read as
prompt lines, and a few lines that reach the fuzz target's fixture programs;
number starts from the operand pairs of the number oracle's cases. Every
target also gets the inputs of its past findings, kept in regressions/<target>/.
"""

import hashlib
import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "programs"))
from run_cases import parse_cases  # noqa: E402


# Run words that reach the prompt target's fixtures (a.corv, b.corv, c.corv)
# and library commands that feed later lines.
PROMPT_LINES = [
    b"run a.corv one 'two words' \"three\"four\n:get main.x\n",
    b"interpret c.corv\n--run b.corv\nrun missing.corv\nrun\nrun 'open\n",
    b":set main.x 5\n:get main.x\nx + 1\n:vars\n:set system.max_depth 3\n:help\n",
    b"help\n:set main.help hello world\nhelp\ncorvantis.return( 4 2 )\n",
]


def write(directory, data):
    directory.mkdir(parents=True, exist_ok=True)
    (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    out = pathlib.Path(sys.argv[1])
    programs = []
    for cases in sorted((ROOT / "tests" / "programs").glob("*.cases")):
        for case in parse_cases(str(cases)):
            # Programs that exist to run out of memory make poor seeds: their
            # near neighbours multiply numbers of millions of digits for tens
            # of seconds before the fuzzer's allocation cap stops them.
            if case.memory_limit is not None:
                continue
            programs += [data for name, data in case.files if name.endswith(".corv")]
            if case.stdin:
                write(out / "prompt", case.stdin)
    programs += [p.read_bytes() for p in sorted((ROOT / "examples").glob("*.corv"))]
    for data in programs:
        write(out / "parse", data)
        write(out / "run", data)
        write(out / "prompt", data)
    for data in PROMPT_LINES:
        write(out / "prompt", data)
    oracle = ROOT / "tests" / "data" / "number" / "oracle_cases.txt"
    for line in oracle.read_text().splitlines()[:400]:
        fields = line.split()
        if len(fields) >= 2:
            write(out / "number", (fields[0] + "\n" + fields[1]).encode())
    for kept in sorted((ROOT / "tests" / "fuzz" / "regressions").glob("*/*")):
        write(out / kept.parent.name, kept.read_bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
