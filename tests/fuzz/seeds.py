#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/.

parse and run start from every program of the program tests and the examples;
prompt from the standard input of every program test, those programs read as
prompt lines, and a few lines that reach the fuzz target's fixture programs;
number starts from the operand pairs of the number oracle's cases; lsp from
editor sessions (open, change, ask at a few places, close) over some of those
programs. Every target also gets the inputs of its past findings, kept in
regressions/<target>/.
"""

import hashlib
import json
import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "programs"))
from run_cases import parse_cases  # noqa: E402


# Run words that reach the prompt target's fixtures (a.corv, b.corv, c.corv)
# and library commands that feed later lines.
PROMPT_LINES = [
    b"run a.corv one 'two words' \"three\"four\n:get main.x\n",
    b"interpret c.corv\n--run b.corv\nrun missing.corv\nrun\nrun 'open\n",
    b":set main.x 5\n:get main.x\nx + 1\n:vars\n:set system.max_depth 3\n:help\n",
    b"help\n:set main.help hello world\nhelp\ncorvantis.return( 4 2 )\n",
]


def framed(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def session(text):
    """An editor's messages for one program: the whole life of a server."""
    uri = "file:///tmp/corv-fuzz-seed/prog.corv"
    doc = {"uri": uri}
    lines = text.split("\n")
    ask = [(0, 0), (len(lines) // 2, 4), (len(lines) - 1, 10), (1, 100)]
    messages = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}},
        {"jsonrpc": "2.0", "method": "initialized", "params": {}},
        {"jsonrpc": "2.0", "method": "textDocument/didOpen",
         "params": {"textDocument": dict(doc, languageId="corvantis", version=1, text=text)}},
    ]
    ident = 2
    for method in ("completion", "hover", "definition"):
        for line, character in ask:
            messages.append({"jsonrpc": "2.0", "id": ident, "method": "textDocument/" + method,
                             "params": {"textDocument": doc,
                                        "position": {"line": line, "character": character}}})
            ident += 1
    messages += [
        {"jsonrpc": "2.0", "id": ident, "method": "textDocument/documentSymbol",
         "params": {"textDocument": doc}},
        {"jsonrpc": "2.0", "method": "textDocument/didChange",
         "params": {"textDocument": dict(doc, version=2),
                    "contentChanges": [{"text": text + "\ncorvantis.cons"}]}},
        {"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": doc}},
        {"jsonrpc": "2.0", "id": ident + 1, "method": "shutdown"},
        {"jsonrpc": "2.0", "method": "exit"},
    ]
    return b"".join(framed(m) for m in messages)


def write(directory, data):
    directory.mkdir(parents=True, exist_ok=True)
    (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    out = pathlib.Path(sys.argv[1])
    programs = []
    for cases in sorted((ROOT / "tests" / "programs").glob("*.cases")):
        for case in parse_cases(str(cases)):
            # Programs that exist to run out of memory make poor seeds: their
            # near neighbours multiply numbers of millions of digits for tens
            # of seconds before the fuzzer's allocation cap stops them.
            if case.memory_limit is not None:
                continue
            programs += [data for name, data in case.files if name.endswith(".corv")]
            if case.stdin:
                write(out / "prompt", case.stdin)
    programs += [p.read_bytes() for p in sorted((ROOT / "examples").glob("*.corv"))]
    for data in programs:
        write(out / "parse", data)
        write(out / "run", data)
        write(out / "differ", data)
        write(out / "prompt", data)
    for data in programs[::7]:
        write(out / "lsp", session(data.decode("utf-8", "replace")))
    for data in PROMPT_LINES:
        write(out / "prompt", data)
    oracle = ROOT / "tests" / "data" / "number" / "oracle_cases.txt"
    for line in oracle.read_text().splitlines()[:400]:
        fields = line.split()
        if len(fields) >= 2:
            write(out / "number", (fields[0] + "\n" + fields[1]).encode())
    for kept in sorted((ROOT / "tests" / "fuzz" / "regressions").glob("*/*")):
        write(out / kept.parent.name, kept.read_bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
