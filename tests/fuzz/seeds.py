#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/.

parse and run start from every program of the program tests and the examples;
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


def write(directory, data):
    directory.mkdir(parents=True, exist_ok=True)
    (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    out = pathlib.Path(sys.argv[1])
    programs = []
    for cases in sorted((ROOT / "tests" / "programs").glob("*.cases")):
        for case in parse_cases(str(cases)):
            programs += [data for name, data in case.files if name.endswith(".corv")]
    programs += [p.read_bytes() for p in sorted((ROOT / "examples").glob("*.corv"))]
    for data in programs:
        write(out / "parse", data)
        write(out / "run", data)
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
