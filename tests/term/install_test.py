#!/usr/bin/env python3
"""`cmake --install` of a build tree into a scratch prefix: corv-term lands
beside corv (it starts the corv in its own folder), with a desktop entry that
desktop-file-validate accepts and the icon the entry names. A build without
corv-term installs corv and neither of the others.

    install_test.py --build BUILD_DIR --source SOURCE_DIR [--term]
"""

import argparse
import configparser
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

APP_ID = "org.corvantis.Term"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--term", action="store_true", help="the build has corv-term")
    args = parser.parse_args()
    failures = []

    def check(ok, what, detail=""):
        print(("ok:   " if ok else "FAIL: ") + what + ("" if ok or not detail else "\n      " + detail))
        if not ok:
            failures.append(what)
        return ok

    source_entry = os.path.join(args.source, "term", APP_ID + ".desktop")
    done = subprocess.run(["desktop-file-validate", source_entry], capture_output=True)
    check(done.returncode == 0 and not done.stdout.strip(),
          "desktop-file-validate accepts " + source_entry,
          (done.stdout + done.stderr).decode(errors="replace"))

    with tempfile.TemporaryDirectory() as prefix:
        done = subprocess.run(["cmake", "--install", args.build, "--prefix", prefix],
                              capture_output=True, timeout=120)
        if not check(done.returncode == 0, "cmake --install succeeds",
                     (done.stdout + done.stderr).decode(errors="replace")):
            return 1
        bin_dir = os.path.join(prefix, "bin")
        entry = os.path.join(prefix, "share", "applications", APP_ID + ".desktop")
        icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps",
                            APP_ID + ".svg")
        check(os.access(os.path.join(bin_dir, "corv"), os.X_OK), "bin/corv is installed")
        if not args.term:
            for path in (os.path.join(bin_dir, "corv-term"), entry, icon):
                check(not os.path.exists(path), "without corv-term, no " +
                      os.path.relpath(path, prefix))
            return 1 if failures else 0

        check(os.access(os.path.join(bin_dir, "corv-term"), os.X_OK),
              "bin/corv-term is installed beside bin/corv")
        if check(os.path.isfile(entry), "the desktop entry is installed"):
            done = subprocess.run(["desktop-file-validate", entry], capture_output=True)
            check(done.returncode == 0 and not done.stdout.strip(),
                  "desktop-file-validate accepts the installed entry",
                  (done.stdout + done.stderr).decode(errors="replace"))
            desktop = configparser.ConfigParser(interpolation=None)
            desktop.optionxform = str
            desktop.read(entry)
            fields = desktop["Desktop Entry"]
            program = fields.get("Exec", "").split()[0:1]
            check(program == ["corv-term"], "the entry starts corv-term",
                  "Exec=%s" % fields.get("Exec"))
            check(fields.get("Icon") == APP_ID, "the entry names the installed icon",
                  "Icon=%s" % fields.get("Icon"))
        if check(os.path.isfile(icon), "the icon is installed"):
            try:
                root = ET.parse(icon).getroot()
                check(root.tag == "{http://www.w3.org/2000/svg}svg" and len(root) > 0,
                      "the icon is an SVG drawing", "root %s" % root.tag)
            except ET.ParseError as e:
                check(False, "the icon is well-formed XML", str(e))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
