#!/usr/bin/env python3
"""Runs the same workloads in corv, CPython and Lua 5.4 and compares them.

Each workload is a set of files in this folder with one stem: <name>.corv,
<name>.py and, where the language can express it, <name>.lua (Lua has no exact
decimals, so the decimal sum has no Lua file). Every round runs each workload
once in every language, alternating, so that a change in the machine's load
falls on all of them alike. A workload whose outputs differ between languages
is reported and counts as a failure.

Each process is timed whole, start-up included. The table shows, per workload
and language, the median CPU time (user + system of the whole process, which a
machine shared with other work disturbs far less than wall time), the median
wall time and the largest peak resident size over the rounds; then the ratio
of corv's median CPU time to each peer's (below 1: corv was faster) and their
geometric mean over the workloads.

    bench/compare/compare.py --corv build/release/corv [--rounds 3] [workload ...]
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TIME = "/usr/bin/time"

# Sized so that every workload runs at least half a second in each language
# (on the 2-core machine it was sized on), which keeps start-up under a few
# per cent of what is measured.
WORKLOADS = [
    "fib",       # recursive fib(35), twice: about 60 million capsule calls
    "loop",      # s = s + i * 2 + 1, 40 million times
    "suits",     # 4,000,000 instances: constructor and two method calls each
    "decimals",  # 30 million exact additions of 0.1
    "strings",   # string building and slicing
]
# Containers and text built one piece at a time, at two sizes: a piece must
# cost the same however much was built before it, so the 200k run should take
# about twice the 100k run's time (the growth table below). They measure
# growth, not speed, so they stay out of the geometric mean.
GROWTH_PAIRS = [("append_100k", "append_200k"), ("map_set_100k", "map_set_200k"),
                ("text_100k", "text_200k"),
                # appends to a top-level variable, which other threads may read
                ("top_append_100k", "top_append_200k")]
GROWTH = [name for pair in GROWTH_PAIRS for name in pair]
WORKLOADS += GROWTH
# Only the 100k files are kept: the 200k run of a pair is its 100k program
# with the piece count doubled, written out by sized_script.
SMALL_COUNT, LARGE_COUNT = "< 100000", "< 200000"


def sized_script(workload, suffix, scratch):
    """The path of a workload's program; None when the language has none."""
    script = os.path.join(HERE, workload + suffix)
    if os.path.exists(script):
        return script
    small = dict((large, small) for small, large in GROWTH_PAIRS).get(workload)
    source = os.path.join(HERE, (small or "") + suffix)
    if not small or not os.path.exists(source):
        return None
    with open(source) as f:
        text = f.read()
    if SMALL_COUNT not in text:
        raise SystemExit(f"{source} has no '{SMALL_COUNT}' to double")
    script = os.path.join(scratch, workload + suffix)
    with open(script, "w") as f:
        f.write(text.replace(SMALL_COUNT, LARGE_COUNT))
    return script


def run_once(command):
    """Runs one process; returns (status, output, wall s, cpu s, peak KB).

    The process is started through GNU time, which reports its CPU time and
    peak resident size: a child forked straight from this script would count
    this script's own resident pages as its peak.
    """
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        wall_before = time.perf_counter()
        proc = subprocess.run([TIME, "-q", "-f", "%U %S %M", "-o", report.name] + command,
                              cwd=HERE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        wall = time.perf_counter() - wall_before
        user, system, peak = report.read().split()[-3:]
    return proc.returncode, proc.stdout, wall, float(user) + float(system), int(peak)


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


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corv", required=True, help="the corv program to measure")
    parser.add_argument("--python", default=shutil.which("python3") or sys.executable,
                        help="the CPython interpreter (default: python3 on the path)")
    parser.add_argument("--lua", default=shutil.which("lua5.4"),
                        help="the Lua 5.4 interpreter (default: lua5.4 on the path)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("workloads", nargs="*", default=WORKLOADS)
    options = parser.parse_args()
    if not os.path.exists(TIME):
        print(f"{TIME} is missing: bench/compare/setup.sh installs it")
        return 1

    languages = [("corv", [os.path.abspath(options.corv)], ".corv"),
                 ("python3", [options.python], ".py")]
    if options.lua:
        languages.append(("lua5.4", [options.lua], ".lua"))
    else:
        print("lua5.4 is not installed (bench/compare/setup.sh installs it): "
              "comparing with python3 only")
    peers = [name for name, _, _ in languages[1:]]

    runs = {}  # (workload, language) -> ([wall], [cpu], [peak KB])
    failures = 0
    scratch_dir = tempfile.TemporaryDirectory(prefix="compare-")  # removed when main returns
    scratch = scratch_dir.name
    for round_number in range(options.rounds):
        for workload in options.workloads:
            expected = None
            for name, command, suffix in languages:
                script = sized_script(workload, suffix, scratch)
                if script is None:
                    continue
                status, out, wall, cpu, peak = run_once(command + [script])
                if status != 0:
                    print(f"{workload} in {name} failed with status {status}:")
                    print(out.decode(errors="replace"))
                    return 1
                if expected is None:
                    expected = (name, out)
                elif out != expected[1]:
                    if round_number == 0:
                        print(f"{workload}: {name} printed {out!r}, "
                              f"{expected[0]} printed {expected[1]!r}")
                    failures += 1
                walls, cpus, peaks = runs.setdefault((workload, name), ([], [], []))
                walls.append(wall)
                cpus.append(cpu)
                peaks.append(peak)

    print(f"medians of {options.rounds} alternating rounds; ratios are of CPU time")
    width = max(len(w) for w in options.workloads + ["workload"]) + 2
    header = f"{'workload':<{width}}{'language':<10}{'cpu':>9}{'wall':>9}{'peak MB':>9}"
    header += "".join(f"{'corv/' + peer:>14}" for peer in peers)
    print(header)
    ratios = {peer: [] for peer in peers}
    for workload in options.workloads:
        corv_cpu = None
        for name, _, _ in languages:
            if (workload, name) not in runs:
                continue
            walls, cpus, peaks = runs[(workload, name)]
            wall, cpu, peak = statistics.median(walls), statistics.median(cpus), max(peaks)
            line = f"{workload:<{width}}{name:<10}{cpu:>8.3f}s{wall:>8.3f}s{peak / 1024:>9.1f}"
            if name == "corv":
                corv_cpu = cpu
            elif corv_cpu is not None and cpu > 0:
                ratio = corv_cpu / cpu
                if workload not in GROWTH:
                    ratios[name].append(ratio)
                line += " " * 14 * peers.index(name) + f"{ratio:>14.2f}"
            print(line)
    line = f"{'geometric mean (growth runs aside)':<{width + 37}}"
    for peer in peers:
        mean = geometric_mean(ratios[peer])
        line += f"{mean:>14.2f}" if mean is not None else f"{'-':>14}"
    print(line)
    print_growth(runs, languages)
    if failures:
        print(f"{failures} run(s) printed something other than corv did")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
