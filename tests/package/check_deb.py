#!/usr/bin/env python3
"""Builds the Debian package of a build folder, unpacks it and runs corv from it.

    check_deb.py --cpack CPACK --build BUILD_DIR --version V --window 0|1

The package is made with cpack into a scratch folder and unpacked there with
dpkg-deb -x, never installed. The unpacked corv must find the package's own
library directory beside its bin folder, run a packaged example, and include a
spaceship placed in that library directory.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--window", default="0")
    options = parser.parse_args()
    with_window = options.window == "1"
    problems = []
    scratch = tempfile.mkdtemp(prefix="corv-deb-")
    try:
        made = run([options.cpack, "-G", "DEB", "-B", scratch,
                    "--config", os.path.join(options.build, "CPackConfig.cmake")])
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        deb = os.path.join(scratch, f"corvantis_{options.version}_{arch}.deb")
        if not os.path.isfile(deb):
            print(made.stdout + made.stderr)
            print(f"FAIL no {os.path.basename(deb)} in {os.listdir(scratch)}")
            return 1

        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends"):
            fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
        want = {"Package": "corvantis", "Version": options.version, "Architecture": arch}
        for name, value in want.items():
            if fields[name] != value:
                problems.append(f"{name} is {fields[name]!r}, want {value!r}")
        depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
        needed = ["libc6", "libstdc++6"]
        if with_window:
            needed += ["libgtk-4-1", "libvte-2.91-gtk4-0"]
        for package in needed:
            if package not in depends:
                problems.append(f"Depends lacks {package}: {fields['Depends']!r}")

        root = os.path.join(scratch, "root")
        unpacked = run(["dpkg-deb", "-x", deb, root])
        if unpacked.returncode != 0:
            print(f"FAIL dpkg-deb -x: {unpacked.stderr}")
            return 1
        usr = os.path.join(root, "usr")
        present = [
            "bin/corv",
            "share/man/man1/corv.1",
            "share/man/man1/corv-term.1",
            "share/corvantis/editors/vim/syntax/corvantis.vim",
            "share/corvantis/editors/vim/ftdetect/corvantis.vim",
            "share/corvantis/editors/textmate/corvantis.tmLanguage.json",
            "share/corvantis/editors/vim/lsp.vim",
            "share/corvantis/editors/nvim/corvantis_lsp.lua",
            "share/corvantis/editors/vscode/package.json",
            "share/corvantis/editors/vscode/language-configuration.json",
            "share/corvantis/editors/vscode/extension.js",
            "share/corvantis/editors/vscode/syntaxes/corvantis.tmLanguage.json",
            "share/doc/corvantis/examples/hello.corv",
        ]
        if with_window:
            present.append("bin/corv-term")
        for path in present:
            if not os.path.isfile(os.path.join(usr, path)):
                problems.append(f"the package lacks /usr/{path}")
        lib = os.path.join(usr, "share/corvantis/lib")
        if not os.path.isdir(lib):
            problems.append("the package lacks the library directory /usr/share/corvantis/lib")
        apps = os.path.join(usr, "share/applications")
        if with_window and not (os.path.isdir(apps) and
                                any(n.endswith(".desktop") for n in os.listdir(apps))):
            problems.append("the package lacks a desktop entry under /usr/share/applications")
        if problems:
            for p in problems:
                print("FAIL " + p)
            return 1

        corv = os.path.join(usr, "bin/corv")
        env = dict(os.environ)
        env.pop("CORVANTIS_PATH", None)
        work = os.path.join(scratch, "work")
        os.makedirs(work)
        with open(os.path.join(lib, "greeting.corv"), "w") as f:
            f.write('corvantis.variable.string greeting = "hello from the library"\n')
        with open(os.path.join(work, "uses_library.corv"), "w") as f:
            f.write("corvantis.include(greeting)\n"
                    "corvantis.console.display(corvantis.library.main.greeting)\n")
        checks = [
            (["--version"], f"corvantis {options.version}\n"),
            (["--where"], f"library: {lib}\nfrom:    alongside the binary (relocatable install)\n"),
            ([os.path.join(usr, "share/doc/corvantis/examples/hello.corv"), "Ada"], "hello, Ada\n"),
            (["uses_library.corv"], "hello from the library\n"),
            (["--check", "uses_library.corv"], ""),
        ]
        for args, expected in checks:
            got = run([corv] + args, cwd=work, env=env, timeout=60)
            if got.returncode != 0 or got.stdout != expected:
                problems.append(f"corv {' '.join(args)}: status {got.returncode}, "
                                f"output {got.stdout!r}, want {expected!r} {got.stderr}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for p in problems:
        print("FAIL " + p)
    print("package: " + ("FAILED" if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
