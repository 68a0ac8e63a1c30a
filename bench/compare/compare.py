#!/usr/bin/env python3
"""Runs the same workloads in corv and in other interpreters and compares them.

Each workload is a set of files in this folder with one stem: <name>.corv,
<name>.py and, when lua5.4 is installed, <name>.lua. Every round runs each
workload once in every language, alternating, so that a change in the
machine's load falls on all of them alike. A workload whose outputs differ
between languages is reported and counts as a failure.

For each workload the table shows the median wall time and the median CPU
time (user + system, which a busy machine disturbs less) of every language,
and the ratio of corv's CPU time to each other language's: below 1 means corv
was faster.

    bench/compare/compare.py --corv build/rel/corv [--rounds 7] [workload ...]
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORKLOADS = ["fib", "loop", "strings", "suits"]
# Containers and text built one piece at a time, at two sizes: a piece must
# cost the same however much was built before it, so the 200k run should take
# about twice the 100k run's time (the growth table below).
GROWTH_PAIRS = [("append_100k", "append_200k"), ("map_set_100k", "map_set_200k"),
                ("text_100k", "text_200k")]
WORKLOADS += [name for pair in GROWTH_PAIRS for name in pair]


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_once(command):
    cpu_before = cpu_of_children()
    wall_before = time.perf_counter()
    proc = subprocess.run(command, cwd=HERE, capture_output=True)
    wall = time.perf_counter() - wall_before
    cpu = cpu_of_children() - cpu_before
    return proc, wall, cpu


def print_growth(times, languages):
    """CPU time of each larger run over its smaller one, per language."""
    pairs = [pair for pair in GROWTH_PAIRS
             if any((pair[0], name) in times and (pair[1], name) in times
                    for name, _, _ in languages)]
    if not pairs:
        return
    print()
    print(f"{'growth 200k/100k':<20}" + "".join(f"{name:>10}" for name, _, _ in languages))
    for small, large in pairs:
        line = f"{small.rsplit('_', 1)[0]:<20}"
        for name, _, _ in languages:
            if (small, name) in times and (large, name) in times:
                ratio = statistics.median(times[(large, name)][1]) / statistics.median(
                    times[(small, name)][1])
                line += f"{ratio:>10.2f}"
            else:
                line += f"{'-':>10}"
        print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corv", required=True, help="the corv program to measure")
    parser.add_argument("--python", default=sys.executable,
                        help="the Python 3 interpreter (default: the one running this)")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("workloads", nargs="*", default=WORKLOADS)
    options = parser.parse_args()

    languages = [("corv", [os.path.abspath(options.corv)], ".corv"),
                 ("python3", [options.python], ".py")]
    lua = shutil.which("lua5.4")
    if lua:
        languages.append(("lua5.4", [lua], ".lua"))
    else:
        print("lua5.4 is not installed: comparing with python3 only")

    times = {}  # (workload, language) -> ([wall], [cpu])
    failures = 0
    for round_number in range(options.rounds):
        for workload in options.workloads:
            expected = None
            for name, command, suffix in languages:
                script = os.path.join(HERE, workload + suffix)
                if not os.path.exists(script):
                    continue
                proc, wall, cpu = run_once(command + [script])
                if proc.returncode != 0:
                    print(f"{workload} in {name} failed with status {proc.returncode}:")
                    print(proc.stdout.decode(errors="replace") + proc.stderr.decode(errors="replace"))
                    return 1
                if expected is None:
                    expected = (name, proc.stdout)
                elif proc.stdout != expected[1]:
                    if round_number == 0:
                        print(f"{workload}: {name} printed {proc.stdout!r}, "
                              f"{expected[0]} printed {expected[1]!r}")
                    failures += 1
                walls, cpus = times.setdefault((workload, name), ([], []))
                walls.append(wall)
                cpus.append(cpu)

    others = [name for name, _, _ in languages[1:]]
    header = f"{'workload':<14}{'language':<10}{'wall median':>13}{'cpu median':>13}"
    header += "".join(f"{'corv/' + other:>16}" for other in others)
    print(header)
    for workload in options.workloads:
        corv_cpu = None
        for name, _, _ in languages:
            if (workload, name) not in times:
                continue
            walls, cpus = times[(workload, name)]
            wall, cpu = statistics.median(walls), statistics.median(cpus)
            line = f"{workload:<14}{name:<10}{wall:>12.3f}s{cpu:>12.3f}s"
            if name == "corv":
                corv_cpu = cpu
            elif corv_cpu is not None and cpu > 0:
                line += " " * 16 * others.index(name) + f"{corv_cpu / cpu:>16.2f}"
            print(line)
    print_growth(times, languages)
    if failures:
        print(f"{failures} run(s) printed something other than corv did")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
