#!/usr/bin/env python3
"""Renders manual pages with every groff warning on and fails on any warning.

    check_manuals.py [--program PAGE BINARY]... [--unlisted PAGE OPTION]... PAGE...

groff exits 0 even when it warns, so its standard error is what decides. For
each --program, PAGE must also name every option BINARY's own usage lists, and
--help and --version, so that a manual and its program cannot drift apart
unnoticed; each --unlisted names one more long option (without its dashes)
that PAGE must describe although the usage leaves it out.
"""

import argparse
import re
import subprocess
import sys


def render(page, *options):
    return subprocess.run(["groff", "-man", "-ww", *options, page], capture_output=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", nargs=2, action="append", default=[],
                        metavar=("PAGE", "BINARY"))
    parser.add_argument("--unlisted", nargs=2, action="append", default=[],
                        metavar=("PAGE", "NAME"))
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    failed = False
    for page in args.pages + [page for page, _ in args.program]:
        checked = render(page, "-z")
        if checked.returncode != 0 or checked.stderr:
            failed = True
            print(f"FAIL {page}: groff exit status {checked.returncode}")
            sys.stdout.write(checked.stderr.decode(errors="replace"))
    for page, binary in args.program:
        text = render(page, "-Tutf8").stdout.decode(errors="replace")
        # Bold and underlining by overstriking go; a hyphen written \- comes out
        # as a plain hyphen-minus, so options compare as typed.
        text = re.sub(r".\x08", "", text).replace("\u2010", "-")
        usage = subprocess.run([binary, "--help"], capture_output=True).stderr.decode()
        options = set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", usage)) | {"--help", "--version"}
        options |= {"--" + name for named, name in args.unlisted if named == page}
        for option in sorted(options):
            if option not in text:
                failed = True
                print(f"FAIL {page} does not mention {option}")
    print("manual pages: " + ("FAILED" if failed else "clean"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
