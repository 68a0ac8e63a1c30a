#!/usr/bin/env python3
"""How long corv --lsp takes to publish diagnostics for a 10,000-line document.

A document of capsules, a spacesuit family and top-level code, ending in one
name error so that the whole text is parsed and resolved, is given to the
server three ways:
  open     a fresh server process: initialize, then didOpen; the time runs
           from the didOpen to its publishDiagnostics (the server's start-up
           is not in it, the first analysis is);
  change   the same server, one didChange with the whole text edited in one
           place, to its publishDiagnostics;
  process  the whole process: start, initialize, didOpen, diagnostics,
           shutdown, exit.
Every round takes all three; the table gives the median and the range over the
rounds in milliseconds: wall time, and the server's own CPU time (its thread's
run time from /proc/PID/schedstat, as the server is one thread), which a
machine shared with other work disturbs far less. A sample whose diagnostics
are not the expected single error stops the run.

Usage: bench/lsp_diagnostics.py [--corv build/release/corv] [--lines 10000] [--rounds 11]
"""

import argparse
import os
import resource
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsp"))
from client import Client  # noqa: E402

BLOCK = """corvantis.capsule add_{i}(corvantis.variable.number a, corvantis.variable.number b) corvantis.returns(corvantis.variable.number) {{
    corvantis.variable.number total = a + b
    corvantis.statement.if (total > 100) {{
        total = total - 100
    }} corvantis.statement.else {{
        total = total * 2
    }}
    corvantis.return(total)
}}
corvantis.spacesuit shape_{i}(base) {{
    corvantis.protected {{
        corvantis.variable.number side = {i}
    }}
    corvantis.public {{
        corvantis.capsule area() corvantis.returns(corvantis.variable.number) {{
            corvantis.return(side * side)
        }}
    }}
}}
corvantis.container.list<corvantis.variable.number> values_{i}
corvantis.statement.for (corvantis.variable.number k = 0; k < 3; k = k + 1) {{
    values_{i}.append(add_{i}(k, {i}))
}}
"""

HEAD = """corvantis.spacesuit base() {
    corvantis.public {
        corvantis.capsule name() corvantis.returns(corvantis.variable.string) {
            corvantis.return("base")
        }
    }
}
"""

TAIL = """corvantis.capsule corvantis.main(corvantis.container.list<corvantis.variable.string> args) {
    corvantis.console.display(add_0(1, missing))
}
"""


def document(lines):
    block_lines = BLOCK.count("\n")
    count = max(1, (lines - HEAD.count("\n") - TAIL.count("\n")) // block_lines)
    return HEAD + "".join(BLOCK.format(i=i) for i in range(count)) + TAIL


def expect_one_error(diagnostics):
    if len(diagnostics) != 1 or "missing" not in diagnostics[0]["message"]:
        raise SystemExit(f"unexpected diagnostics: {diagnostics[:3]}")


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def server_cpu_ms(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e6


def round_trip(corv, text, uri):
    cpu_before = children_cpu()
    started = time.perf_counter()
    client = Client([corv, "--lsp"])
    pid = client.proc.pid
    client.initialize()
    opened, opened_cpu = time.perf_counter(), server_cpu_ms(pid)
    client.open(uri, text)
    expect_one_error(client.diagnostics(uri, timeout=300))
    open_ms, open_cpu = (time.perf_counter() - opened) * 1000, server_cpu_ms(pid) - opened_cpu
    edited = text.replace("total = total * 2", "total = total * 3", 1)
    changed, changed_cpu = time.perf_counter(), server_cpu_ms(pid)
    client.change(uri, edited, 2)
    expect_one_error(client.diagnostics(uri, timeout=300, version=2))
    change_ms, change_cpu = (time.perf_counter() - changed) * 1000, server_cpu_ms(pid) - changed_cpu
    client.request("shutdown")
    client.notify("exit")
    status = client.finish()
    client.close()
    process_ms = (time.perf_counter() - started) * 1000
    if status != 0:
        raise SystemExit(f"the server exited with status {status}")
    return (open_ms, open_cpu, change_ms, change_cpu, process_ms,
            (children_cpu() - cpu_before) * 1000)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corv", default="build/release/corv")
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=11)
    options = parser.parse_args()
    corv = os.path.abspath(options.corv)
    text = document(options.lines)
    uri = "file:///tmp/corv-bench/big.corv"
    samples = [round_trip(corv, text, uri) for _ in range(options.rounds)]
    print(f"document: {text.count(chr(10))} lines, {len(text)} bytes; {options.rounds} rounds")
    print(f"{'':28}{'median':>10}{'min':>10}{'max':>10}")
    names = ["didOpen -> diagnostics", "  server CPU", "didChange -> diagnostics",
             "  server CPU", "whole process", "  CPU"]
    for i, name in enumerate(names):
        values = [s[i] for s in samples]
        print(f"{name:28}{statistics.median(values):>10.1f}{min(values):>10.1f}{max(values):>10.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
