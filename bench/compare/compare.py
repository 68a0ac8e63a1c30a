#!/usr/bin/env python3
"""Runs the same workloads in corv, CPython and Lua 5.4 and compares them.

Each workload is a set of files with one stem: <name>.corv, <name>.py and,
where the language can express it, <name>.lua. The workloads come in three
tiers, one folder each:

  core      (this folder) the shapes the engine was first tuned on: calls, an
            arithmetic loop, instances, exact decimal sums, text, and
            containers built one piece at a time at two sizes (growth pairs)
  programs  (programs/) whole classic programs: tree allocation, permutations,
            spectral norm in exact decimals, a sieve, a backtracking solver,
            shortest paths, pi digits, a cellular automaton
  micro     (micro/) one operation each: list index reads, map lookups with
            text and with number keys, small / and %, string and list methods

Every round runs each selected workload once in every language, one language
after another and in a rotated order from round to round, so that a change in
the machine's load falls on all of them alike. All languages must print the
same output; a workload whose outputs differ is marked MISMATCH and makes the
run fail, as does a run that exits with an error.

Each process is timed whole, start-up included. The table shows, per workload,
the median CPU time (user + system of the whole process, which a machine
shared with other work disturbs far less than wall time) of each language, the
ratios of corv's median to each peer's (below 1: corv was faster), and the
largest peak resident size of each language over the rounds; per tier and over
all tiers, the geometric means of the ratios (growth runs aside).

    compare.py --corv build/release/corv [--rounds 3] [--tier programs] [workload ...]
"""

import argparse
import math
import os
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TIME = "/usr/bin/time"

# Sized so that every workload runs at least half a second in each language
# (on the 2-core machine it was sized on), which keeps start-up under a few
# per cent of what is measured. Lua is often several times faster than CPython,
# so where it is, CPython runs for several seconds.
TIERS = [
    ("core", HERE, [
        "fib",       # recursive fib(35), twice: about 60 million capsule calls
        "loop",      # s = s + i * 2 + 1, 56 million times
        "suits",     # 4,000,000 instances: constructor and two method calls each
        "decimals",  # 30 million exact additions of 0.1
        "strings",   # string building and slicing
        # Containers and text built one piece at a time, at two sizes: a piece
        # must cost the same however much was built before it, so the 200k run
        # should take about twice the 100k run's time (the growth table). They
        # measure growth, not speed, so they stay out of the geometric means.
        "append_100k", "append_200k", "map_set_100k", "map_set_200k",
        "text_100k", "text_200k",
        # appends to a top-level variable, which other threads may read
        "top_append_100k", "top_append_200k",
    ]),
    ("programs", os.path.join(HERE, "programs"), [
        "binary_trees",   # complete trees of spacesuit instances, built and walked
        "fannkuch",       # permutations of 9 rebuilt from slices and appends
        "spectral_norm",  # exact decimal sums of 34-digit quotients
        "sieve",          # primes below 3 million, crossed out in a map with number keys
        "sudoku",         # backtracking over a map of 81 cells
        "dijkstra",       # shortest paths, text-named nodes, a heap kept by position
        "pidigits",       # 5000 digits of pi by a spigot over big integers
        "life",           # Conway's life on a 64 x 64 torus, 2000 generations
    ]),
    ("micro", os.path.join(HERE, "micro"), [
        "list_index",      # total = total + xs[i] over a 250,000-number list
        "map_text",        # m[key] with text keys
        "map_number",      # m[k] with number keys
        "digit_sums",      # n % 10 and an exact division by ten per digit
        "collatz",         # n % 2, n / 2 and 3n + 1
        "string_methods",  # starts_with, ends_with, contains, a slice, length
        "list_methods",    # append, contains, first, last, length, a slice
    ]),
]

# Workloads a peer does not run, and why: the table prints the reason.
WITHOUT = {
    ("decimals", "lua5.4"): "Lua has no exact decimals",
    ("spectral_norm", "lua5.4"): "Lua has no exact decimals",
}

GROWTH_PAIRS = [("append_100k", "append_200k"), ("map_set_100k", "map_set_200k"),
                ("text_100k", "text_200k"), ("top_append_100k", "top_append_200k")]
GROWTH = {name for pair in GROWTH_PAIRS for name in pair}
# Only the 100k files are kept: the 200k run of a pair is its 100k program
# with the piece count doubled, written out by script_for.
SMALL_COUNT, LARGE_COUNT = "< 100000", "< 200000"


def folder_of(workload):
    for _, folder, names in TIERS:
        if workload in names:
            return folder
    return None


def script_for(workload, suffix, scratch):
    """The path of a workload's program; None when the language has none."""
    folder = folder_of(workload)
    script = os.path.join(folder, workload + suffix)
    if os.path.exists(script):
        return script
    small = dict((large, small) for small, large in GROWTH_PAIRS).get(workload)
    source = os.path.join(folder, (small or "") + suffix)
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


def run_once(command, folder):
    """Runs one process; returns (status, output, wall s, cpu s, peak KB).

    The process is started through GNU time, which reports its CPU time and
    peak resident size: a child forked straight from this script would count
    this script's own resident pages as its peak.
    """
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        wall_before = time.perf_counter()
        proc = subprocess.run([TIME, "-q", "-f", "%U %S %M", "-o", report.name] + command,
                              cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        wall = time.perf_counter() - wall_before
        user, system, peak = report.read().split()[-3:]
    return proc.returncode, proc.stdout, wall, float(user) + float(system), int(peak)


def real_python():
    """The interpreter behind python3 on the path, so that a wrapper in front
    of it (a version manager's shim) is not timed with every run."""
    found = shutil.which("python3")
    if not found:
        return sys.executable
    proc = subprocess.run([found, "-c", "import sys; print(sys.executable)"],
                          stdout=subprocess.PIPE, text=True)
    return proc.stdout.strip() or found


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


def load_average():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "?"


class Table:
    """Collects the runs and prints the comparison."""

    def __init__(self, languages, workloads):
        self.languages = languages  # [(name, command, suffix)]
        self.peers = [name for name, _, _ in languages[1:]]
        self.workloads = workloads
        self.runs = {}  # (workload, language) -> ([wall], [cpu], [peak KB])
        self.mismatched = {}  # workload -> message
        self.failed = {}  # workload -> message
        self.width = max(len(w) for w in workloads + ["geometric mean"]) + 2

    def record(self, workload, name, wall, cpu, peak):
        walls, cpus, peaks = self.runs.setdefault((workload, name), ([], [], []))
        walls.append(wall)
        cpus.append(cpu)
        peaks.append(peak)

    def cpu(self, workload, name):
        if (workload, name) not in self.runs or workload in self.failed:
            return None
        return statistics.median(self.runs[(workload, name)][1])

    def peak_mb(self, workload, name):
        if (workload, name) not in self.runs:
            return None
        return max(self.runs[(workload, name)][2]) / 1024

    def ratio(self, workload, peer):
        corv, other = self.cpu(workload, "corv"), self.cpu(workload, peer)
        if corv is None or other is None or other <= 0 or workload in self.mismatched:
            return None
        return corv / other

    def print(self, rounds):
        names = [name for name, _, _ in self.languages]
        print(f"median CPU seconds of {rounds} alternating round(s); ratios are corv's "
              f"CPU time over the peer's; peak resident MB is the largest over the rounds")
        header = f"{'workload':<{self.width}}" + "".join(f"{name:>9}" for name in names)
        header += "".join(f"{'corv/' + peer:>13}" for peer in self.peers)
        header += "".join(f"{'MB ' + name:>11}" for name in names)
        notes = []
        every = {peer: [] for peer in self.peers}
        for tier, _, tier_names in TIERS:
            chosen = [w for w in tier_names if w in self.workloads]
            if not chosen:
                continue
            print()
            print(f"[{tier}]")
            print(header)
            means = {peer: [] for peer in self.peers}
            for workload in chosen:
                line = f"{workload:<{self.width}}"
                for name in names:
                    cpu = self.cpu(workload, name)
                    line += f"{cpu:>8.3f}s" if cpu is not None else f"{'-':>9}"
                for peer in self.peers:
                    ratio = self.ratio(workload, peer)
                    line += f"{ratio:>13.2f}" if ratio is not None else f"{'-':>13}"
                    if ratio is not None and workload not in GROWTH:
                        means[peer].append(ratio)
                        every[peer].append(ratio)
                for name in names:
                    peak = self.peak_mb(workload, name)
                    line += f"{peak:>11.1f}" if peak is not None else f"{'-':>11}"
                for name in names[1:]:
                    if (workload, name) in WITHOUT:
                        notes.append(f"{workload}: no {name} run ({WITHOUT[(workload, name)]})")
                if workload in self.failed:
                    line += "  FAILED"
                    notes.append(f"{workload}: {self.failed[workload]}")
                elif workload in self.mismatched:
                    line += "  MISMATCH"
                    notes.append(f"{workload}: {self.mismatched[workload]}")
                print(line)
            self.print_means("geometric mean", means)
        if sum(any(w in self.workloads for w in names) for _, _, names in TIERS) > 1:
            print()
            self.print_means("all tiers", every, label_width=self.width + 9 * len(names))
        self.print_growth()
        if notes:
            print()
            for note in notes:
                print(note)

    def print_means(self, label, ratios, label_width=None):
        line = f"{label:<{label_width or self.width + 9 * len(self.languages)}}"
        for peer in self.peers:
            mean = geometric_mean(ratios[peer])
            line += f"{mean:>13.2f}" if mean is not None else f"{'-':>13}"
        print(line)

    def print_growth(self):
        """CPU time of each larger run over its smaller one, per language."""
        names = [name for name, _, _ in self.languages]
        pairs = [pair for pair in GROWTH_PAIRS
                 if any(self.cpu(pair[0], name) and self.cpu(pair[1], name) for name in names)]
        if not pairs:
            return
        print()
        print(f"{'growth 200k/100k':<{self.width}}" + "".join(f"{name:>9}" for name in names))
        for small, large in pairs:
            line = f"{small.rsplit('_', 1)[0]:<{self.width}}"
            for name in names:
                if self.cpu(small, name) and self.cpu(large, name):
                    line += f"{self.cpu(large, name) / self.cpu(small, name):>9.2f}"
                else:
                    line += f"{'-':>9}"
            print(line)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.splitlines()[0],
        epilog="tiers: " + "; ".join(f"{tier}: {' '.join(names)}" for tier, _, names in TIERS))
    parser.add_argument("--corv", required=True, help="the corv program to measure")
    parser.add_argument("--python", default=None,
                        help="the CPython interpreter (default: the one behind python3 on the path)")
    parser.add_argument("--lua", default=shutil.which("lua5.4"),
                        help="the Lua 5.4 interpreter (default: lua5.4 on the path)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds to run (default 3)")
    parser.add_argument("--tier", action="append", choices=[tier for tier, _, _ in TIERS],
                        help="run only this tier (may be given more than once)")
    parser.add_argument("workloads", nargs="*",
                        help="run only these workloads (default: every workload of the tiers)")
    options = parser.parse_args()
    if not os.path.exists(TIME):
        print(f"{TIME} is missing: bench/compare/setup.sh installs it")
        return 1
    if options.rounds < 1:
        parser.error("--rounds must be at least 1")
    unknown = [w for w in options.workloads if folder_of(w) is None]
    if unknown:
        parser.error(f"no such workload: {' '.join(unknown)}")
    tiers = options.tier or [tier for tier, _, _ in TIERS]
    workloads = [w for tier, _, names in TIERS if tier in tiers for w in names
                 if not options.workloads or w in options.workloads]
    if not workloads:
        parser.error("the workloads named are not in the tiers chosen")

    languages = [("corv", [os.path.abspath(options.corv)], ".corv"),
                 ("python3", [options.python or real_python()], ".py")]
    if options.lua:
        languages.append(("lua5.4", [options.lua], ".lua"))
    else:
        print("lua5.4 is not installed (bench/compare/setup.sh installs it): "
              "comparing with python3 only")

    table = Table(languages, workloads)
    print(f"{len(workloads)} workload(s), {options.rounds} round(s); "
          f"load average at the start {load_average()}", flush=True)
    scratch_dir = tempfile.TemporaryDirectory(prefix="compare-")  # removed when main returns
    for round_number in range(options.rounds):
        # Rotating the order keeps any one language from always running first.
        shift = round_number % len(languages)
        order = languages[shift:] + languages[:shift]
        for workload in workloads:
            if workload in table.failed:
                continue
            outputs = {}
            for name, command, suffix in order:
                script = script_for(workload, suffix, scratch_dir.name)
                if script is None:
                    continue
                status, out, wall, cpu, peak = run_once(command + [script], folder_of(workload))
                if status != 0:
                    text = out.decode(errors="replace").strip().splitlines()
                    table.failed[workload] = (f"{name} exited with status {status}"
                                              + (f": {text[-1]}" if text else ""))
                    break
                outputs[name] = out
                table.record(workload, name, wall, cpu, peak)
            if workload in table.failed or workload in table.mismatched:
                continue
            python_out = outputs.get("python3")
            for name, out in outputs.items():
                if python_out is not None and out != python_out:
                    table.mismatched[workload] = (f"{name} printed {out[:200]!r}, "
                                                  f"python3 printed {python_out[:200]!r}")
                    break
        print(f"round {round_number + 1} of {options.rounds} done", file=sys.stderr, flush=True)

    table.print(options.rounds)
    print()
    print(f"load average at the end {load_average()}")
    if table.failed or table.mismatched:
        print(f"{len(table.failed)} workload(s) failed, {len(table.mismatched)} printed "
              "something other than python3 did")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
