#!/usr/bin/env python3
"""Million-digit arithmetic, corv beside Python's decimal module (libmpdec) with
unlimited precision, as whole processes.

Every workload is a corv program and the same computation in Python. Runs of
the two alternate; the table gives the median CPU time (user + system, all
threads; on a shared machine wall time mostly measures the other tenants) and
the largest peak resident size of each side, and the ratio of the medians.
Needs /usr/bin/time (Debian package time). Integer results are printed in full by both sides and compared, so the
run also checks that both computed the same digits.

Usage: bench/bignum.py [--corv build/release/corv] [--runs 5] [--only NAME]
"""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile

SQUARINGS = """    corvantis.variable.number x = 3
    corvantis.variable.number i = 0
    corvantis.statement.while (i < {n}) {{
        x = x * x
        i = i + 1
    }}
"""

PY_HEAD = """import decimal, sys
from decimal import Decimal
decimal.setcontext(decimal.Context(prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX,
                                   Emin=decimal.MIN_EMIN))
x = Decimal(3)
for i in range({n}):
    x = x * x
"""

# name, what it computes, corv body after the squarings, Python after them,
# number of squarings, whether the printed results must agree digit for digit.
WORKLOADS = [
    ("pow-1M", "3^(2^21) by 21 squarings, printed (1 million digits)",
     "    corvantis.console.display(x)\n", "print(x)\n", 21, True),
    ("pow-4M", "3^(2^23) by 23 squarings, printed (4 million digits)",
     "    corvantis.console.display(x)\n", "print(x)\n", 23, True),
    ("mul-1M", "pow-1M, then x * (x + 1): two 1-million-digit factors",
     "    corvantis.variable.number y = x + 1\n    corvantis.console.display(x * y)\n",
     "y = x + 1\nprint(x * y)\n", 21, True),
    ("square-4M", "pow-4M, then x * x: the square of a 4-million-digit number",
     "    corvantis.console.display(x * x)\n", "print(x * x)\n", 23, True),
    ("mod-2M/1M", "3^(2^22) % (3^(2^21) + 1): a 1-million-digit quotient's remainder",
     "    corvantis.variable.number b = 3\n    corvantis.variable.number j = 0\n"
     "    corvantis.statement.while (j < 21) {\n        b = b * b\n        j = j + 1\n    }\n"
     "    corvantis.console.display(x % (b + 1))\n",
     "b = Decimal(3)\nfor j in range(21):\n    b = b * b\nprint(x % (b + 1))\n", 22, True),
    ("div-34", "3^(2^22) / (3^(2^21) + 1) to 34 digits (the default division digits)",
     "    corvantis.variable.number b = 3\n    corvantis.variable.number j = 0\n"
     "    corvantis.statement.while (j < 21) {\n        b = b * b\n        j = j + 1\n    }\n"
     "    corvantis.console.display(x / (b + 1))\n",
     "b = Decimal(3)\nfor j in range(21):\n    b = b * b\n"
     "decimal.getcontext().prec = 34\ndecimal.getcontext().rounding = decimal.ROUND_HALF_UP\n"
     "print(x / (b + 1))\n", 22, False),
]


def write_programs(directory):
    programs = {}
    for name, _, corv_body, py_body, n, _ in WORKLOADS:
        corv = os.path.join(directory, name.replace("/", "_") + ".corv")
        with open(corv, "w") as f:
            f.write("corvantis.capsule corvantis.main() {\n" + SQUARINGS.format(n=n) + corv_body +
                    "}\n")
        py = os.path.join(directory, name.replace("/", "_") + ".py")
        with open(py, "w") as f:
            f.write(PY_HEAD.format(n=n) + py_body)
        programs[name] = (corv, py)
    return programs


def run(argv):
    """CPU seconds, peak resident megabytes and a digest of standard output.

    The figures come from /usr/bin/time, a small program, because Linux hands
    a child the peak size of the process it was forked from: measured from
    here, every peak would start at this script's own size."""
    with tempfile.NamedTemporaryFile("r") as report:
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%U %S %M", "-o", report.name] + argv,
                                stdout=subprocess.PIPE)
        digest = hashlib.sha256()
        first = b""
        for chunk in iter(lambda: proc.stdout.read(1 << 20), b""):
            if not first:
                first = chunk[:40]
            digest.update(chunk.strip().lower())
        if proc.wait() != 0:
            sys.exit("%s failed with status %d" % (" ".join(argv), proc.returncode))
        user, system, peak_kb = report.read().split()[-3:]
    return float(user) + float(system), int(peak_kb) / 1024.0, digest.hexdigest(), first


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corv", default="build/release/corv")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default=None)
    args = parser.parse_args()
    sys.set_int_max_str_digits(0)
    with tempfile.TemporaryDirectory() as directory:
        programs = write_programs(directory)
        chosen = [w for w in WORKLOADS if args.only is None or w[0] == args.only]
        results = {w[0]: {"corv": [], "py": []} for w in chosen}
        mismatches = []
        for r in range(args.runs):
            for name, _, _, _, _, same in chosen:
                corv, py = programs[name]
                order = [("corv", [args.corv, corv]), ("py", [sys.executable, py])]
                if r % 2 == 1:
                    order.reverse()
                digests = {}
                for side, argv in order:
                    t, mem, digest, first = run(argv)
                    results[name][side].append((t, mem))
                    digests[side] = (digest, first)
                    print("run %d %-10s %-4s %7.3f s %8.1f MB  %s..." %
                          (r + 1, name, side, t, mem, first.decode(errors="replace")[:24]),
                          file=sys.stderr)
                if same and digests["corv"][0] != digests["py"][0]:
                    mismatches.append(name)
    print("| workload | corv (median CPU) | Python decimal (median CPU) | corv / decimal |"
          " corv peak | decimal peak |")
    print("|---|---|---|---|---|---|")
    for name, what, _, _, _, _ in chosen:
        c = results[name]["corv"]
        p = results[name]["py"]
        ct = statistics.median(t for t, _ in c)
        pt = statistics.median(t for t, _ in p)
        print("| %s: %s | %.3f s | %.3f s | %.2f | %.0f MB | %.0f MB |" %
              (name, what, ct, pt, ct / pt, max(m for _, m in c), max(m for _, m in p)))
    print("\n%d runs of each side, alternating." % args.runs)
    if mismatches:
        print("RESULTS DIFFER: " + ", ".join(sorted(set(mismatches))))
        sys.exit(1)
    print("Integer results agree digit for digit.")


if __name__ == "__main__":
    main()
