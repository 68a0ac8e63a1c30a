#!/bin/sh
# Times the computations of bench_number next to the same ones in bc and in
# Python's decimal module (and Python's int where it applies), in one run, and
# prints a table of CPU time per operation: the best of five repetitions on
# every side. CPU time rather than wall time, and the best rather than the
# mean, so that other work on the machine disturbs the figures less.
#
# Usage: bench/compare_numbers.sh <path to bench_number>
set -eu
bench=${1:?usage: compare_numbers.sh <path to bench_number>}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$bench" --benchmark_format=console --benchmark_out_format=json --benchmark_out="$out" \
    --benchmark_repetitions=5 >&2

python3 - "$out" <<'PY'
import json
import random
import resource
import subprocess
import sys
import time
import timeit
from decimal import Decimal, getcontext, MAX_PREC

sys.set_int_max_str_digits(0)


def ours():
    data = json.load(open(sys.argv[1]))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "iteration":
            t = b["cpu_time"] * scale[b["time_unit"]]
            times[b["run_name"]] = min(t, times.get(b["run_name"], t))
    return times


def child_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def bc_run(script):
    start = child_cpu()
    subprocess.run(["bc", "-q"], input=script, text=True, check=True,
                   stdout=subprocess.DEVNULL, env={"BC_LINE_LENGTH": "0"})
    return child_cpu() - start


def bc_time(setup, body, reps):
    """CPU seconds per evaluation of body, less the same loop without it."""
    loop = "for (i = 0; i < %d; i++) { %s }\n"
    best = min(bc_run(setup + loop % (reps, body)) - bc_run(setup + loop % (reps, "x = 0"))
               for _ in range(3))
    return max(best, 0.0) / reps


def py_time(stmt, setup="pass", g=None):
    t = timeit.Timer(stmt, setup, timer=time.process_time, globals=g)
    n, _ = t.autorange()
    return min(t.repeat(5, n)) / n


def digits(n, seed):
    rng = random.Random(seed)
    return str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(n - 1))


def fact_int():
    f = 1
    for i in range(2, 1001):
        f *= i
    return f


def fact_dec():
    f = Decimal(1)
    for i in range(2, 1001):
        f *= i
    return f


rows = []
c = ours()
x5000 = digits(5000, 3)
big = digits(100000, 5)

getcontext().prec = 34
rows.append(("small add 1234.5 + 0.25", c.get("BM_SmallAdd"), None,
             py_time("a + b", "a = Decimal('1234.5'); b = Decimal('0.25')", globals()),
             py_time("a + b", "a = 12345; b = 25")))
rows.append(("small mul 1234.5 * -0.25", c.get("BM_SmallMul"), None,
             py_time("a * b", "a = Decimal('1234.5'); b = Decimal('-0.25')", globals()),
             py_time("a * b", "a = 12345; b = -25")))
rows.append(("small compare", c.get("BM_SmallCompare"), None,
             py_time("a < b", "a = Decimal('1234.5'); b = Decimal('1234.25')", globals()),
             py_time("a < b", "a = 123450; b = 123425")))

getcontext().prec = MAX_PREC
getcontext().Emax = 999999999999999999
rows.append(("1000! by repeated multiplication", c.get("BM_Factorial1000"),
             bc_time("", "f = 1; for (j = 2; j <= 1000; j++) f *= j", 5),
             py_time("fact_dec()", g=globals()), py_time("fact_int()", g=globals())))

getcontext().prec = 10000
rows.append(("1/7 to 10000 digits", c.get("BM_Divide10000/1"),
             bc_time("scale = 10000\n", "x = 1 / 7", 50),
             py_time("Decimal(1) / Decimal(7)", g=globals()), None))
rows.append(("22/7 to 10000 digits", c.get("BM_Divide10000/22"),
             bc_time("scale = 9999\n", "x = 22 / 7", 50),
             py_time("Decimal(22) / Decimal(7)", g=globals()), None))
rows.append(("1/7, repeated subtraction (reference)", c.get("BM_Divide10000Reference/1"),
             None, None, None))
rows.append(("1/x, x of 5000 digits, to 10000 digits", c.get("BM_Divide10000ByLong"),
             bc_time("scale = 15000\ny = %s\n" % x5000, "x = 1 / y", 2),
             py_time("Decimal(1) / y", "y = Decimal(x5000)", globals()), None))
getcontext().prec = MAX_PREC
rows.append(("to_string of a 100000-digit number", c.get("BM_ToString100000"),
             bc_time("scale = 50000\ny = %s.%s\n" % (big[:50000], big[50000:]), "y", 20),
             py_time("str(d)", "d = Decimal(big).scaleb(-50000)", globals()),
             py_time("str(n)", "n = int(big)", globals())))


def fmt(t):
    if t is None:
        return "-"
    for unit, f in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if t >= f:
            return "%.3g %s" % (t / f, unit)
    return "%.3g ns" % (t / 1e-9)


print("| computation | corvantis | bc | Python decimal | Python int |")
print("|---|---|---|---|---|")
for name, *times in rows:
    print("| %s | %s |" % (name, " | ".join(fmt(t) for t in times)))
PY
