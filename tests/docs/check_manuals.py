#!/usr/bin/env python3
"""Renders manual pages with every groff warning on and fails on any warning.

    check_manuals.py [--corv CORV] PAGE...

groff exits 0 even when it warns, so its standard error is what decides. With
--corv, the pages must also name every option the program's own usage lists,
so that the manual and the program cannot drift apart unnoticed.
"""

import argparse
import re
import subprocess
import sys


def render(page, *options):
    return subprocess.run(["groff", "-man", "-ww", *options, page], capture_output=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corv")
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    failed = False
    text = ""
    for page in args.pages:
        checked = render(page, "-z")
        if checked.returncode != 0 or checked.stderr:
            failed = True
            print(f"FAIL {page}: groff exit status {checked.returncode}")
            sys.stdout.write(checked.stderr.decode(errors="replace"))
        text += render(page, "-Tutf8").stdout.decode(errors="replace")
    if args.corv:
        usage = subprocess.run([args.corv, "--help"], capture_output=True).stderr.decode()
        # The pages are rendered with a plain hyphen-minus for \-, so options
        # compare as typed.
        text = re.sub(r"\x1b\[[0-9;]*m|.\x08", "", text).replace("\u2010", "-")
        options = set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", usage)) | {"--version"}
        for option in sorted(options):
            if option not in text:
                failed = True
                print(f"FAIL the manual does not mention {option}")
    print("manual pages: " + ("FAILED" if failed else "clean"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
