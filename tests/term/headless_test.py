#!/usr/bin/env python3
"""Configures the project where pkg-config finds neither GTK 4 nor VTE (as on
a headless server): the configure step succeeds, says once that corv-term is
skipped, still sets up corv and its tests, and sets up no corv-term.

    headless_test.py --source SOURCE_DIR
"""

import argparse
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    env = dict(os.environ)
    # pkg-config then searches only an empty folder.
    empty = tempfile.mkdtemp()
    env["PKG_CONFIG_LIBDIR"] = empty
    env.pop("PKG_CONFIG_PATH", None)
    failures = []

    def check(ok, what, detail=""):
        print(("ok:   " if ok else "FAIL: ") + what + ("" if ok or not detail else "\n      " + detail))
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as build:
        done = subprocess.run(["cmake", "-S", args.source, "-B", build, "-G", "Ninja"],
                              env=env, capture_output=True, timeout=240)
        out = (done.stdout + done.stderr).decode(errors="replace")
        check(done.returncode == 0, "configuring without GTK 4 and VTE succeeds", out)
        said = [l for l in out.splitlines() if "corv-term" in l]
        check(len(said) == 1 and "skipped" in said[0], "configure says once that corv-term is skipped",
              "lines naming corv-term: %s" % said)
        targets = subprocess.run(["cmake", "--build", build, "--", "-t", "targets", "all"],
                                 capture_output=True, timeout=60).stdout.decode()
        names = {line.split(":")[0] for line in targets.splitlines()}
        check("corv" in names, "corv is still built")
        check("corv-term" not in names, "corv-term is not built")
        tests = subprocess.run(["ctest", "-N"], cwd=build, capture_output=True,
                               timeout=60).stdout.decode()
        check("programs_" in tests and "unit_" in tests, "corv's tests are still set up", tests)
    os.rmdir(empty)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
