#!/usr/bin/env python3
"""Runs program cases against a built corv.

A .cases file holds many cases. Lines before the first case are free text.

    ### name of the case
    cmd: prog.corv a b        arguments after corv, split like a shell would
                              (default: the first file of the case)
    exec: ./prog.corv a b     instead: run a case file itself, made executable,
                              with corv's folder first on PATH (for "#!" lines)
    status: 1                 expected exit status (default 0)
    env: NAME=value           set for this case (repeatable)
    unset: NAME               removed from the environment (repeatable)
    takes-at-least: 0.4       the run must last at least this many seconds
                              (for pauses the program asks for)
    memory-limit: 600         caps corv's address space at this many MiB, so
                              that running out of memory is quick and safe
                              (skipped under --sanitized: a sanitizer reserves
                              far more address space than any such cap)
    stack-limit: 4000000      the stack size limit in KiB (threads take it as
                              their default stack size)
    --- file prog.corv        a file written into the scratch directory
    ...
    --- stdin                 fed to standard input (default: nothing)
    --- stdout                expected standard output (default: empty)
    --- stdout-re             instead: a regular expression the whole standard
                              output must match (for dates and the like)
    --- stderr                expected standard error (default: empty)
    --- stderr-re             instead: a regular expression the whole standard
                              error must match (for host-dependent figures)

A section runs until the next line that begins with "--- " or "### ". Every
line of a section ends with a newline; add "-n" after the section name to drop
the final one ("--- stdout -n"). In cmd, env, file contents and expected text,
{dir} stands for the case's scratch directory; in cmd and exec, {examples} for
the repository's examples folder; in expected text {user} for the name corv
reports for the user (password database, then $USER, then "unknown"). A file
name may contain folders.
Each case runs in a fresh scratch directory, which is also its working
directory and its HOME.
"""

import argparse
import difflib
import os
import pwd
import re
import resource
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

EXAMPLES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                         "examples"))


class Case:
    def __init__(self, name, origin):
        self.name = name
        self.origin = origin
        self.cmd = None
        self.exec = None
        self.status = 0
        self.env = {}
        self.unset = []
        self.files = []  # (name, bytes)
        self.stdin = b""
        self.stdout = b""
        self.stderr = b""
        self.stderr_re = None
        self.stdout_re = None
        self.min_seconds = 0.0
        self.memory_limit = None  # MiB
        self.stack_limit = None  # KiB


def parse_cases(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    cases = []
    case = None
    section = None  # (kind, arg, strip_newline, [lines])

    def close_section():
        nonlocal section
        if section is None:
            return
        kind, arg, strip, body = section
        data = b"".join(line + b"\n" for line in body)
        if strip and data.endswith(b"\n"):
            data = data[:-1]
        if kind == "file":
            case.files.append((arg, data))
        elif kind == "stdin":
            case.stdin = data
        elif kind == "stdout":
            case.stdout = data
        elif kind == "stderr":
            case.stderr = data
        elif kind == "stderr-re":
            case.stderr_re = data
        elif kind == "stdout-re":
            case.stdout_re = data
        else:
            raise SystemExit(f"{path}: unknown section {kind!r} in case {case.name!r}")
        section = None

    for number, raw in enumerate(lines, 1):
        if raw.startswith(b"### "):
            close_section()
            case = Case(raw[4:].decode().strip(), f"{path}:{number}")
            cases.append(case)
            continue
        if case is None:
            continue
        if raw.startswith(b"--- "):
            close_section()
            words = raw[4:].decode().split()
            strip = "-n" in words
            words = [w for w in words if w != "-n"]
            if not words:
                raise SystemExit(f"{path}:{number}: empty section header")
            kind = words[0]
            # A file name may hold blanks: it is the rest of the header.
            arg = " ".join(words[1:]) if len(words) > 1 else None
            if kind == "file" and not arg:
                raise SystemExit(f"{path}:{number}: file section without a name")
            section = (kind, arg, strip, [])
            continue
        if section is not None:
            section[3].append(raw)
            continue
        text = raw.decode()
        if not text.strip():
            continue
        key, _, value = text.partition(":")
        value = value.strip()
        if key == "cmd":
            case.cmd = value
        elif key == "exec":
            case.exec = value
        elif key == "status":
            case.status = int(value)
        elif key == "env":
            name, _, val = value.partition("=")
            case.env[name] = val
        elif key == "unset":
            case.unset.append(value)
        elif key == "takes-at-least":
            case.min_seconds = float(value)
        elif key == "memory-limit":
            case.memory_limit = int(value)
        elif key == "stack-limit":
            case.stack_limit = int(value)
        else:
            raise SystemExit(f"{path}:{number}: unknown header line {text!r}")
    close_section()
    return cases


def show(data):
    return data.decode("utf-8", "backslashreplace").splitlines(keepends=True)


def user_name(env):
    try:
        return pwd.getpwuid(os.getuid()).pw_name
    except KeyError:
        return env.get("USER", "unknown")


def run_case(corv, case, timeout):
    scratch = tempfile.mkdtemp(prefix="corv-case-")
    try:
        dirb = scratch.encode()
        for name, data in case.files:
            target = os.path.join(scratch, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data.replace(b"{dir}", dirb))
        if case.exec is not None:
            args = shlex.split(case.exec.replace("{dir}", scratch).replace("{examples}", EXAMPLES))
            script = os.path.join(scratch, args[0])
            os.chmod(script, os.stat(script).st_mode | 0o111)
        elif case.cmd is not None:
            args = shlex.split(case.cmd.replace("{dir}", scratch).replace("{examples}", EXAMPLES))
        elif case.files:
            args = [case.files[0][0]]
        else:
            args = []
        env = dict(os.environ)
        env["HOME"] = scratch
        for name in case.unset:
            env.pop(name, None)
        for name, value in case.env.items():
            env[name] = value.replace("{dir}", scratch)
        if case.exec is not None:
            # The kernel starts the script's "#!" interpreter, which env finds on PATH.
            env["PATH"] = os.path.dirname(corv) + os.pathsep + env.get("PATH", "")
        else:
            args = [corv] + args
        def limits():
            if case.stack_limit is not None:
                size = case.stack_limit * 1024
                resource.setrlimit(resource.RLIMIT_STACK, (size, size))
            if case.memory_limit is not None:
                size = case.memory_limit * 1024 * 1024
                resource.setrlimit(resource.RLIMIT_AS, (size, size))

        started = time.monotonic()
        try:
            proc = subprocess.run(args, cwd=scratch, env=env, input=case.stdin,
                                  capture_output=True, timeout=timeout, preexec_fn=limits)
        except subprocess.TimeoutExpired:
            return [f"timed out after {timeout} s"]
        took = time.monotonic() - started
        problems = []
        userb = user_name(env).encode()
        expected_out = case.stdout.replace(b"{dir}", dirb).replace(b"{user}", userb)
        expected_err = case.stderr.replace(b"{dir}", dirb).replace(b"{user}", userb)
        if proc.returncode != case.status:
            problems.append(f"exit status {proc.returncode}, expected {case.status}")
        if took < case.min_seconds:
            problems.append(f"took {took:.3f} s, expected at least {case.min_seconds} s")
        checks = []
        if case.stdout_re is not None:
            pattern = case.stdout_re.replace(b"{dir}", re.escape(dirb)).replace(
                b"{user}", re.escape(userb))
            if not re.fullmatch(pattern, proc.stdout, re.DOTALL):
                problems.append("stdout %r does not match %r" % (proc.stdout, pattern))
        else:
            checks.append(("stdout", expected_out, proc.stdout))
        if case.stderr_re is not None:
            if not re.fullmatch(case.stderr_re, proc.stderr, re.DOTALL):
                problems.append("stderr %r does not match %r" % (proc.stderr, case.stderr_re))
        else:
            checks.append(("stderr", expected_err, proc.stderr))
        for label, want, got in checks:
            if want != got:
                diff = difflib.unified_diff(show(want), show(got), f"expected {label}",
                                            f"actual {label}")
                problems.append("".join(diff) + ("\n(bytes: want %r, got %r)" % (want[-80:], got[-80:])))
        return problems
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corv", required=True)
    parser.add_argument("--filter", default="")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--sanitized", action="store_true",
                        help="corv is a sanitizer build: skip the cases with a memory limit")
    parser.add_argument("files", nargs="+")
    options = parser.parse_args()
    corv = os.path.abspath(options.corv)
    passed = failed = skipped = 0
    for path in options.files:
        for case in parse_cases(path):
            if options.filter not in case.name:
                continue
            if options.sanitized and case.memory_limit is not None:
                print(f"skip {case.name}: a memory limit under a sanitizer")
                skipped += 1
                continue
            problems = run_case(corv, case, options.timeout)
            if problems:
                failed += 1
                print(f"FAIL {case.name} ({case.origin})")
                for problem in problems:
                    print("    " + problem.replace("\n", "\n    "))
            else:
                passed += 1
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed or passed + skipped == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
