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

def corv_squarings(name, n, indent):
    pad = " " * indent
    return (f"{pad}corvantis.variable.number {name} = 3\n"
            f"{pad}corvantis.variable.number {name}_i = 0\n"
            f"{pad}corvantis.statement.while ({name}_i < {n}) {{\n"
            f"{pad}    {name} = {name} * {name}\n"
            f"{pad}    {name}_i = {name}_i + 1\n"
            f"{pad}}}\n")


def py_squarings(name, n, indent):
    pad = " " * indent
    return f"{pad}{name} = Decimal(3)\n{pad}for _ in range({n}):\n{pad}    {name} = {name} * {name}\n"


PY_HEAD = """import decimal, sys
from decimal import Decimal
decimal.setcontext(decimal.Context(prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX,
                                   Emin=decimal.MIN_EMIN))
"""

# Each workload: name, what it computes, operands built once as 3^(2^k) for the
# listed names and k, then the operation repeated so that each side runs for
# about half a second or more, and the last result printed. The operation is
# a corv expression and the same in Python, or None for the squaring chains,
# which are themselves repeated. The last field says whether the printed
# results must agree digit for digit (the 34-digit quotient is written in
# each side's own notation).
WORKLOADS = [
    ("pow-1M", "3^(2^21) by 21 squarings (1 million digits)", [], ("x", 21), 35, True),
    ("pow-4M", "3^(2^23) by 23 squarings (4 million digits)", [], ("x", 23), 6, True),
    ("mul-1M", "x * (x + 1) for x = 3^(2^21): two 1-million-digit factors", [("x", 21)],
     "x * (x + 1)", 18, True),
    ("square-4M", "x * x for x = 3^(2^23): the square of a 4-million-digit number", [("x", 23)],
     "x * x", 4, True),
    ("mod-2M/1M", "x % w for x = 3^(2^22), w = 3^(2^21) + 1: a 1-million-digit quotient",
     [("x", 22), ("y", 21)], "x % w", 4, True),
    ("div-34", "x / w to 34 digits (the default division digits), x and w as above",
     [("x", 22), ("y", 21)], "x / w", 4, False),
]


def write_programs(directory):
    programs = {}
    for name, _, operands, op, reps, _ in WORKLOADS:
        corv_lines = ["corvantis.capsule corvantis.main() {\n"]
        py_lines = [PY_HEAD]
        for var, k in operands:
            corv_lines.append(corv_squarings(var, k, 4))
            py_lines.append(py_squarings(var, k, 0))
        if any(var == "y" for var, _ in operands):
            corv_lines.append("    corvantis.variable.number w = y + 1\n")
            py_lines.append("w = y + 1\n")
        corv_lines.append("    corvantis.variable.number z = 0\n"
                          "    corvantis.variable.number r = 0\n"
                          f"    corvantis.statement.while (r < {reps}) {{\n")
        if name == "div-34":
            # The operands stay exact; only the quotient is rounded.
            py_lines.append("decimal.getcontext().prec = 34\n"
                            "decimal.getcontext().rounding = decimal.ROUND_HALF_UP\n")
        py_lines.append(f"for r in range({reps}):\n")
        if isinstance(op, tuple):
            corv_lines.append(corv_squarings(op[0], op[1], 8) + f"        z = {op[0]}\n")
            py_lines.append(py_squarings(op[0], op[1], 4) + f"    z = {op[0]}\n")
        else:
            corv_lines.append(f"        z = {op}\n")
            py_lines.append(f"    z = {op}\n")
        corv_lines.append("        r = r + 1\n    }\n    corvantis.console.display(z)\n}\n")
        py_lines.append("print(z)\n")
        base = os.path.join(directory, name.replace("/", "_"))
        with open(base + ".corv", "w") as f:
            f.write("".join(corv_lines))
        with open(base + ".py", "w") as f:
            f.write("".join(py_lines))
        programs[name] = (base + ".corv", base + ".py")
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
    print("| workload | repeats | corv (median CPU) | Python decimal (median CPU) |"
          " corv / decimal | corv peak | decimal peak |")
    print("|---|---|---|---|---|---|---|")
    for name, what, _, _, reps, _ in chosen:
        c = results[name]["corv"]
        p = results[name]["py"]
        ct = statistics.median(t for t, _ in c)
        pt = statistics.median(t for t, _ in p)
        print("| %s: %s | %d | %.2f s | %.2f s | %.2f | %.0f MB | %.0f MB |" %
              (name, what, reps, ct, pt, ct / pt, max(m for _, m in c), max(m for _, m in p)))
    print("\n%d runs of each side, alternating." % args.runs)
    if mismatches:
        print("RESULTS DIFFER: " + ", ".join(sorted(set(mismatches))))
        sys.exit(1)
    print("Integer results agree digit for digit.")


if __name__ == "__main__":
    main()
